import QtQuick
import TavroValdor

// Entrance effect: the content fades in while rising `offset` pixels into place, once per
// appearance (a new instance plays it again).
Item {
    id: fade
    default property alias content: holder.data
    property real offset: 8
    property int duration: 180
    property real progress: 0
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: fade.width
        height: fade.height
        opacity: fade.progress
        y: (1 - fade.progress) * fade.offset
    }

    NumberAnimation {
        id: rise
        target: fade
        property: "progress"
        from: 0
        to: 1
        duration: fade.duration
        easing.type: Easing.OutCubic
    }
    Component.onCompleted: rise.start()
}
