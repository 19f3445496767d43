import QtQuick
import TavroValdor

// The account tab (its dashboard arrives with the account screen).
PlaceholderPage {
    objectName: "account-page"
    title: "账户"
    icon: Theme.icons.account
}
