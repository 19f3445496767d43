import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The window's own overlays, drawn from Nav: the confirmation dialog, the snack bar at the bottom
// and the toast at the top. They belong to the window, not to a page, so a message outlives the
// page, dialog or sheet that asked for it, and stays above them.
Item {
    id: host
    anchors.fill: parent

    AppDialog {
        id: confirm
        property bool closingByAnswer: false
        objectName: "confirm-dialog"
        titleName: "confirm-title"
        primaryName: "confirm-yes"
        secondaryName: "confirm-no"
        title: Nav.confirmOptions.title || ""
        primaryText: Nav.confirmOptions.yes || ""
        secondaryText: Nav.confirmOptions.no || ""
        destructive: !!Nav.confirmOptions.destructive
        onPrimary: Nav.answerConfirm(true)
        onSecondary: Nav.answerConfirm(false)
        onClosed: {
            // Clicking outside or Escape is a no; closing after an answer is not.
            if (!closingByAnswer && Nav.confirmOpen)
                Nav.answerConfirm(false)
            closingByAnswer = false
            host.syncConfirm()
        }

        Text {
            objectName: "confirm-text"
            width: parent.width
            visible: text.length > 0
            text: Nav.confirmOptions.text || ""
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            lineHeight: 1.25
        }
    }

    function syncConfirm() {
        if (Nav.confirmOpen && !confirm.visible) {
            confirm.open()
        } else if (!Nav.confirmOpen && confirm.visible && !confirm.closingByAnswer) {
            confirm.closingByAnswer = true
            confirm.close()
        }
    }
    Connections {
        target: Nav
        function onConfirmChanged() { host.syncConfirm() }
    }
    Component.onCompleted: syncConfirm()

    Popup {
        id: snackPopup
        parent: Overlay.overlay
        z: 1000
        modal: false
        focus: false
        closePolicy: Popup.NoAutoClose
        visible: Nav.snackShown
        width: parent ? Math.min(parent.width - 32, 520) : 360
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? parent.height - height - 24 : 0
        padding: 0
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }
        background: Rectangle {
            objectName: "snackbar"
            radius: 12
            color: "#2A303B"
            border.width: 1
            border.color: Theme.outline
        }
        contentItem: RowLayout {
            spacing: 4
            Text {
                objectName: "snackbar-text"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                Layout.rightMargin: Nav.snackAction ? 0 : 16
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                text: Nav.snackText
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                MouseArea {
                    anchors.fill: parent
                    // A plain message goes away when tapped; one with an action waits for it.
                    onClicked: if (!Nav.snackAction) Nav.snackDismissed()
                }
            }
            Button {
                objectName: "snackbar-action"
                visible: Nav.snackAction.length > 0
                flat: true
                text: Nav.snackAction
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                Material.foreground: Theme.primary
                onClicked: Nav.snackActed()
            }
            IconButton {
                objectName: "snackbar-dismiss"
                visible: Nav.snackAction.length > 0
                Layout.rightMargin: 4
                glyph: Theme.icons.close
                iconSize: 18
                tip: "关闭"
                onClicked: Nav.snackDismissed()
            }
        }
    }

    Popup {
        id: toastPopup
        parent: Overlay.overlay
        z: 1000
        modal: false
        focus: false
        closePolicy: Popup.NoAutoClose
        visible: Nav.toastShown
        width: Math.min(toastLabel.implicitWidth, parent ? parent.width - 32 : 360)
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: 20
        padding: 0
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }
        background: Rectangle {
            objectName: "toast"
            radius: 20
            color: "#2A303B"
            border.width: 1
            border.color: Theme.outline
        }
        contentItem: Text {
            id: toastLabel
            objectName: "toast-text"
            leftPadding: 20
            rightPadding: 20
            topPadding: 10
            bottomPadding: 10
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Nav.toastText
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            MouseArea {
                anchors.fill: parent
                onClicked: Nav.toastDismissed()
            }
        }
    }
}
