import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// A page of a title bar over one scrolling body. The page's own children (its view model,
// overlays, sheets) stay on the page; `body` is the one item that scrolls, and `contentHeight` how
// tall the scrolled content is. Children: the bar as `barName`, the scrolled area as `scrollName`.
// With `pullToRefresh` the body can be pulled down past its top and `pulled()` comes when it is
// let go far enough; `pullHintName` names the hint shown meanwhile ("" shows none).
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
    property bool pullToRefresh: false
    property string pullHintName: ""
    readonly property int pullDistance: 64 // how far the body is pulled before letting go refreshes
    signal back()
    signal pulled()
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
        boundsBehavior: page.pullToRefresh ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        // A body shorter than the page is pulled to refresh too.
        flickableDirection: page.pullToRefresh ? Flickable.VerticalFlick : Flickable.AutoFlickDirection
        clip: true
        ScrollBar.vertical: ScrollBar { visible: page.scrollBar }
        onDragEnded: if (page.pullToRefresh && contentY < -page.pullDistance) page.pulled()

        Caption {
            objectName: page.pullHintName
            anchors.horizontalCenter: parent.horizontalCenter
            y: flick.contentY + 8
            visible: page.pullHintName.length > 0 && flick.contentY < -8
            text: flick.contentY < -page.pullDistance ? "松开刷新" : "下拉刷新"
        }
    }
}
