import QtQuick
import QtQuick.Controls
import TavroValdor

// The account tab. For now: the update banner first and the "应用设置" section with the
// check-for-updates tile; the dashboard's sections arrive with the account screen.
Rectangle {
    objectName: "account-page"
    color: Theme.background

    TitleBar {
        id: bar
        objectName: "account-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "账户中心"
    }

    Flickable {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 24
        clip: true

        Column {
            id: column
            x: 16
            width: parent.width - 32
            spacing: 12

            UpdateBanner {
                width: parent.width
            }
            AccountSection {
                objectName: "account-settings"
                width: parent.width
                title: "应用设置"
                CheckUpdateTile {
                    width: parent.width
                }
            }
        }
    }
}
