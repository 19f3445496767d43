import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// A round icon-only button with an optional tooltip.
ToolButton {
    id: control
    property string glyph
    property int iconSize: 22
    property color iconColor: Theme.textSecondary
    property string tip
    implicitWidth: 44
    implicitHeight: 44
    hoverEnabled: true
    contentItem: MaterialIcon {
        icon: control.glyph
        size: control.iconSize
        color: control.enabled ? control.iconColor : Theme.textDisabled
    }
    // Once tapped, the tip stays away until the pointer leaves: what the tap opened (a page, a
    // dialog) must not sit under a tooltip.
    property bool tipSpent: false
    onPressed: tipSpent = true
    onHoveredChanged: if (!hovered) tipSpent = false
    ToolTip.visible: hovered && !tipSpent && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 500
    // Icon only: the tip is what a screen reader says.
    Accessible.name: tip
    FocusRing { shown: control.visualFocus; radius: width / 2 }
}
