import QtQuick
import TavroValdor

// Transient messages at the bottom of a page, one at a time, each shown for `duration` ms.
Item {
    id: host
    property int duration: 3000
    property int bottomMargin: 16
    property var queue: []
    readonly property string current: bar.message
    anchors.fill: parent
    z: 100

    function show(text) {
        if (!text)
            return
        queue.push(String(text))
        if (!bar.showing)
            next()
    }
    function next() {
        if (queue.length === 0) {
            bar.showing = false
            return
        }
        bar.message = queue.shift()
        bar.showing = true
        timer.restart()
    }

    Timer {
        id: timer
        interval: host.duration
        onTriggered: host.next()
    }

    Rectangle {
        id: bar
        objectName: "snackbar"
        property string message
        property bool showing: false
        visible: opacity > 0
        opacity: showing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: host.bottomMargin + (showing ? 0 : -8)
        width: Math.min(parent.width - 32, 520)
        height: Math.max(48, label.implicitHeight + 28)
        radius: 12
        color: "#2A303B"
        border.width: 1
        border.color: Theme.outline

        Text {
            id: label
            objectName: "snackbar-text"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: bar.message
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
        }
        MouseArea {
            anchors.fill: parent
            onClicked: host.next()
        }
    }
}
