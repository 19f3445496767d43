import QtQuick
import QtQuick.Shapes
import QtQuick.Window
import TavroValdor

// A small indeterminate circular progress indicator with a given stroke (buttons, inline waits).
Item {
    id: ring
    property color color: Theme.text
    property real stroke: 2.4
    // Only while it can be seen: the window hidden to the tray draws nothing.
    property bool running: visible && Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
    implicitWidth: 22
    implicitHeight: 22

    Shape {
        id: shape
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: ring.color
            strokeWidth: ring.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.stroke) / 2
                radiusY: (ring.height - ring.stroke) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: ring.running
        }
    }
}
