import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// A round icon-only button with an optional tooltip.
ToolButton {
    id: control
    property string icon
    property int iconSize: 22
    property color iconColor: Theme.textSecondary
    property string tip
    implicitWidth: 44
    implicitHeight: 44
    hoverEnabled: true
    contentItem: MaterialIcon {
        icon: control.icon
        size: control.iconSize
        color: control.enabled ? control.iconColor : Theme.textDisabled
    }
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 500
}
