import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// A round icon-only button with an optional tooltip. The button's own `icon` group property is
// final in Qt 6.4, so the glyph lives on this wrapper and the button sits inside it.
Item {
    id: root
    property string icon
    property int iconSize: 22
    property color iconColor: Theme.textSecondary
    property string tip
    readonly property alias hovered: control.hovered
    readonly property alias down: control.down
    signal clicked()
    implicitWidth: 44
    implicitHeight: 44

    ToolButton {
        id: control
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.enabled
        padding: 0
        onClicked: root.clicked()
        contentItem: MaterialIcon {
            icon: root.icon
            size: root.iconSize
            color: root.enabled ? root.iconColor : Theme.textDisabled
        }
        ToolTip.visible: hovered && root.tip.length > 0
        ToolTip.text: root.tip
        ToolTip.delay: 500
    }
}
