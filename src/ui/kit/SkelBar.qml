import QtQuick
import QtQuick.Layouts
import TavroValdor

// A grey placeholder bar: barWidth × barHeight with corner radius; an infinite width fills the row.
SkelBarPainter {
    property real barWidth: Infinity
    property real barHeight: 12
    readonly property bool fills: !isFinite(barWidth)
    implicitWidth: fills ? 0 : barWidth
    implicitHeight: barHeight
    Layout.fillWidth: fills
    Layout.preferredWidth: fills ? -1 : barWidth
    Layout.preferredHeight: barHeight
}
