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
        // The question's options are a map; the linter does not see its keys.
        title: Nav.confirmOptions.title || "" // qmllint disable type
        primaryText: Nav.confirmOptions.yes || "" // qmllint disable type
        secondaryText: Nav.confirmOptions.no || "" // qmllint disable type
        destructive: !!Nav.confirmOptions.destructive // qmllint disable type
        onPrimary: Nav.answerConfirm(true)
        onSecondary: Nav.answerConfirm(false)
        onClosed: {
            // Clicking outside or Escape is a no; closing after an answer is not.
            if (!closingByAnswer && Nav.confirmOpen)
                Nav.answerConfirm(false)
            closingByAnswer = false
            host.syncConfirm()
        }

        Body {
            objectName: "confirm-text"
            width: parent.width
            visible: text.length > 0
            text: Nav.confirmOptions.text || "" // qmllint disable type
            wrapMode: Text.Wrap
            color: Theme.textSecondary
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

    // The snack bar and the toast are plain items on the window's overlay, not popups: a popup's
    // enter and exit transitions interleave with a closing sheet's and can leave that sheet stuck
    // half-closed. Only their own rectangle takes taps, also while they fade.
    Item {
        id: snackBar
        parent: Overlay.overlay
        z: 1000
        readonly property bool shown: Nav.snackShown
        // Over the home shell's tabs the bar floats above the bottom navigation, never on it.
        readonly property real bottomInset: Nav.depth === 0 ? Nav.bottomBarHeight : 0
        width: parent ? Math.min(parent.width - 32, 520) : 360
        height: snackRow.implicitHeight
        x: parent ? Math.round((parent.width - width) / 2) : 0
        // Over a bottom sheet it shows near the top instead, so it never covers the sheet's button
        // ("提交" under "提交失败…").
        y: { Nav.snackText; return placeY() }
        // On a tab that offers a slot (and shows it), the bar centres on that slot instead.
        function placeY() {
            if (!parent)
                return 0
            if (Nav.sheetsOpen > 0)
                return 140 - height
            const bottom = parent.height - height - 24 - bottomInset
            const slot = Nav.snackSlot
            if (Nav.depth !== 0 || !slot || !slot.visible)
                return bottom
            const centre = slot.mapToItem(parent, 0, slot.height / 2).y
            const top = Math.round(centre - height / 2)
            return top >= 64 && top <= bottom ? top : bottom
        }
        opacity: shown ? 1 : 0
        visible: shown
        // Fades in, but goes at once: a fade-out outlives the text it showed and was seen to stop
        // part-way, leaving an empty bar on screen.
        Behavior on opacity { enabled: snackBar.shown; NumberAnimation { duration: 150 } }

        Rectangle {
            objectName: "snackbar"
            Accessible.role: Accessible.AlertMessage
            Accessible.name: Nav.snackText
            anchors.fill: parent
            radius: 12
            color: Theme.floating
            border.width: 1
            border.color: Theme.outline
            // Taps on the bar never fall through to the page under it.
            MouseArea {
                anchors.fill: parent
                enabled: snackBar.shown
                // A plain message goes away when tapped; one with an action waits for it.
                onClicked: if (!Nav.snackAction) Nav.snackDismissed()
            }
        }
        RowLayout {
            id: snackRow
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 4
            Body {
                objectName: "snackbar-text"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                Layout.rightMargin: Nav.snackAction ? 0 : 16
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                text: Nav.snackText
            }
            Button {
                objectName: "snackbar-action"
                visible: Nav.snackAction.length > 0
                enabled: snackBar.shown
                flat: true
                text: Nav.snackAction
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                Material.foreground: Theme.primary
                onClicked: Nav.snackActed()
            }
            IconButton {
                objectName: "snackbar-dismiss"
                visible: Nav.snackAction.length > 0
                enabled: snackBar.shown
                Layout.rightMargin: 4
                glyph: Theme.icons.close
                iconSize: 18
                tip: "关闭"
                onClicked: Nav.snackDismissed()
            }
        }
    }

    Item {
        id: toast
        Accessible.role: Accessible.AlertMessage
        Accessible.name: Nav.toastText
        parent: Overlay.overlay
        z: 1000
        readonly property bool shown: Nav.toastShown
        // A snack bar near the top: 16 px from each side, its bottom 140 px from the window's top,
        // below the title bar.
        width: parent ? parent.width - 32 : 360
        height: toastLabel.implicitHeight
        x: 16
        y: 140 - height
        opacity: shown ? 1 : 0
        visible: shown
        Behavior on opacity { enabled: toast.shown; NumberAnimation { duration: 150 } }

        Rectangle {
            objectName: "toast"
            anchors.fill: parent
            radius: 12
            color: Theme.floating
            border.width: 1
            border.color: Theme.outline
        }
        Body {
            id: toastLabel
            objectName: "toast-text"
            width: parent.width
            leftPadding: 20
            rightPadding: 20
            topPadding: 10
            bottomPadding: 10
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            text: Nav.toastText
        }
        MouseArea {
            anchors.fill: parent
            enabled: toast.shown
            onClicked: Nav.toastDismissed()
        }
    }
}
