import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavroValdor

// "检查更新" in the account settings: the running version, a spinner while checking, else a
// chevron. A found update starts the flow; nothing newer or a failed check is a snack bar.
ItemDelegate {
    id: tile
    objectName: "update-check-tile"
    implicitHeight: 64
    leftPadding: 0
    rightPadding: 0
    onClicked: tileModel.tap()

    CheckUpdateTileModel {
        id: tileModel
        flow: flowHost.flow
    }
    UpdateFlowHost { id: flowHost }

    contentItem: RowLayout {
        spacing: 14
        MaterialIcon {
            icon: Theme.icons.systemUpdate
            size: 22
            color: Theme.textSecondary
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Body {
                objectName: "update-check-title"
                text: "检查更新"
                font.pixelSize: Theme.itemSize
            }
            Caption {
                objectName: "update-check-subtitle"
                text: tileModel.subtitle
            }
        }
        Item {
            implicitWidth: 22
            implicitHeight: 22
            ProgressRing {
                objectName: "update-check-progress"
                anchors.fill: parent
                stroke: 2.2
                color: Theme.primary
                visible: tileModel.checking
            }
            MaterialIcon {
                anchors.centerIn: parent
                visible: !tileModel.checking
                icon: Theme.icons.chevronRight
                size: 22
                color: Theme.textMuted
            }
        }
    }
}
