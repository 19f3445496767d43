import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The modal dialog every screen uses: a title, free content, and up to two buttons on the right.
// While `busy` the buttons are disabled, the primary one shows a small ring, and nothing closes the
// dialog; once the request ends it closes again as usual. Children are named after the dialog:
// <objectName>-title, -primary, -secondary.
Popup {
    id: dialog
    property string title
    property string primaryText
    property string secondaryText
    property bool busy: false
    property bool primaryEnabled: true
    property bool destructive: false // the primary button in the error colour
    property bool closeOnOutside: true
    property bool closeOnEscape: true
    property string name: objectName
    property string titleName: name ? name + "-title" : ""
    property string primaryName: name ? name + "-primary" : ""
    property string secondaryName: name ? name + "-secondary" : ""
    default property alias content: body.data
    signal primary()
    signal secondary()

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: parent ? Math.min(parent.width - 48, 420) : 360
    padding: 24
    closePolicy: busy ? Popup.NoAutoClose
                      : ((closeOnEscape ? Popup.CloseOnEscape : Popup.NoAutoClose)
                         | (closeOnOutside ? Popup.CloseOnPressOutside : Popup.NoAutoClose))
    onAboutToShow: Nav.holdEscape(dialog)
    onClosed: Nav.releaseEscape(dialog)

    Overlay.modal: Rectangle { color: Theme.tint(Theme.black, 0.55) }
    // No transitions: a dialog still fading out stays modal and would take the next tap, and the
    // fade-in was seen to stop part-way, leaving the page showing through the dialog.
    enter: null
    exit: null

    background: Rectangle {
        color: Theme.cardHigh
        radius: 20
        border.width: 1
        border.color: Theme.outline
    }

    // The content is built with the dialog on purpose: its parts are named.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        objectName: dialog.name
        spacing: 16

        Heading {
            objectName: dialog.titleName
            Layout.fillWidth: true
            visible: dialog.title.length > 0
            text: dialog.title
            wrapMode: Text.Wrap
            font.pixelSize: Theme.dialogTitleSize
        }
        Column {
            id: body
            Layout.fillWidth: true
            spacing: 12
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            spacing: 8
            visible: dialog.primaryText.length > 0 || dialog.secondaryText.length > 0

            Button {
                objectName: dialog.secondaryName
                visible: dialog.secondaryText.length > 0
                enabled: !dialog.busy
                flat: true
                text: dialog.secondaryText
                font.pixelSize: Theme.itemSize
                Material.foreground: Theme.textSecondary
                onClicked: dialog.secondary()
            }
            Button {
                id: primaryButton
                objectName: dialog.primaryName
                visible: dialog.primaryText.length > 0
                enabled: !dialog.busy && dialog.primaryEnabled
                text: dialog.primaryText
                font.pixelSize: Theme.itemSize
                font.weight: Font.DemiBold
                leftPadding: 18
                rightPadding: 18
                // A plain filled shape: the style's own highlighted background is an effect layer
                // that the software renderer (no GPU) does not draw.
                background: Rectangle {
                    implicitHeight: 40
                    radius: 10
                    color: primaryButton.enabled || dialog.busy
                           ? (dialog.destructive ? Theme.error : Theme.seed) : Theme.tint(Theme.white, 0.12)
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: Theme.white
                        opacity: primaryButton.down ? 0.16 : (primaryButton.hovered ? 0.08 : 0)
                    }
                }
                contentItem: Item { // qmllint disable deferred-property-id
                    implicitWidth: Math.max(label.implicitWidth, 22)
                    implicitHeight: label.implicitHeight
                    Text {
                        id: label
                        anchors.centerIn: parent
                        visible: !dialog.busy
                        text: primaryButton.text
                        font: primaryButton.font
                        color: primaryButton.enabled ? Theme.white : Theme.textDisabled
                    }
                    ProgressRing {
                        objectName: dialog.name ? dialog.name + "-progress" : ""
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        stroke: 2.2
                        color: Theme.white
                        visible: dialog.busy
                    }
                }
                onClicked: dialog.primary()
            }
        }
    }
}
