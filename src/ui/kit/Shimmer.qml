import QtQuick
import TavroValdor

// A soft light band sweeping left to right across the SkelBars inside, every 1.2 s.
ShimmerBand {
    id: shimmer
    // Only while it can be seen: not on a hidden tab, nor while the window is hidden to the tray.
    running: visible && Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: shimmer.width
        height: shimmer.height
    }
}
