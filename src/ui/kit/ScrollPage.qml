import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// A page of a title bar over one scrolling body. The page's own children (its view model,
// overlays, sheets) stay on the page; `body` is the one item that scrolls, and `contentHeight` how
// tall the scrolled content is. Children: the bar as `barName`, the scrolled area as `scrollName`.
Rectangle {
    id: page
    property alias title: bar.title
    property alias showBack: bar.showBack
    property alias barName: bar.objectName
    property alias barActions: bar.actions
    property alias scrollName: flick.objectName
    property alias contentHeight: flick.contentHeight
    property alias bodyShown: flick.visible
    readonly property alias flickable: flick
    property Item body
    property bool scrollBar: true
    signal back()
    color: Theme.background
    onBodyChanged: if (body) body.parent = flick.contentItem

    TitleBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        onBack: page.back()
    }

    Flickable {
        id: flick
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        contentWidth: width
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { visible: page.scrollBar }
    }
}
