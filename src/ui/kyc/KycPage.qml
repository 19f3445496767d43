import QtQuick
import TavroValdor

// The identity verification tab (its form arrives with the verification screen).
PlaceholderPage {
    objectName: "kyc-page"
    title: "实名认证"
    icon: Theme.icons.verifiedUser
}
