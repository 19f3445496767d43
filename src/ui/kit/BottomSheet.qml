import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TavroValdor

// A modal sheet rising from the bottom: grab handle, rounded top corners, dimmed scrim, scrollable
// content. With `share` > 0 it opens at that share of the window's height and can be dragged
// between `minShare` and `maxShare`; with `share` 0 it fits its content (at most 90 %). Dragging
// it well below its resting height, or a quick swipe down, closes it. It sits above the on-screen
// keyboard, and `focusItem` gets the focus once it is open. Children: <objectName>-handle.
Popup {
    id: sheet
    property string title
    property real cornerRadius: 24
    property bool counted: false // in Nav.sheetsOpen
    property real share: 0
    property real minShare: share
    property real maxShare: share
    property Item focusItem: null
    property real currentShare: share
    default property alias content: body.data

    readonly property real windowHeight: parent ? parent.height : 760
    // Qt 6.4's type information gives the input method no properties.
    readonly property real keyboardLift: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type
    readonly property real naturalHeight: header.height + body.implicitHeight + 24
    readonly property real fitHeight: Math.min(naturalHeight, (windowHeight - keyboardLift) * 0.9)
    readonly property real restHeight: share > 0 ? Math.round(windowHeight * currentShare) : fitHeight
    readonly property real maxHeight: share > 0 ? Math.round(windowHeight * Math.max(maxShare, share)) : fitHeight
    readonly property real minHeight: share > 0 ? Math.round(windowHeight * Math.min(minShare, share)) : fitHeight
    property real dragDelta: 0 // how far the handle has been pulled down (negative: up)
    readonly property bool dragging: handleDrag.active

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    width: parent ? Math.min(parent.width, 560) : 400
    height: Math.max(0, Math.min(maxHeight, restHeight - dragDelta))
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - keyboardLift : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: {
        Nav.holdEscape(sheet)
        if (!counted)
            Nav.sheetsOpen += 1
        counted = true
        currentShare = share
        dragDelta = 0
        flick.contentY = 0
    }
    onOpened: {
        if (focusItem)
            focusItem.forceActiveFocus()
    }
    onClosed: {
        Nav.releaseEscape(sheet)
        if (counted)
            Nav.sheetsOpen = Math.max(0, Nav.sheetsOpen - 1)
        counted = false
    }
    // A sheet that goes with its page while open is no longer on screen either.
    Component.onDestruction: if (counted) Nav.sheetsOpen = Math.max(0, Nav.sheetsOpen - 1)

    Overlay.modal: Rectangle { color: Theme.tint(Theme.black, 0.55) }

    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 180; easing.type: Easing.OutCubic } }
    // No exit transition, not even the style's: a popup that is still fading out stays modal, and a
    // tap right after the choice that closed it (the next checkbox, the next tab) would be lost.
    exit: null

    background: Rectangle {
        color: Theme.card
        radius: sheet.cornerRadius
        Rectangle { // squares the bottom corners
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: sheet.cornerRadius
            color: Theme.card
        }
    }

    // The content is built with the sheet on purpose: its parts are named.
    contentItem: Item { // qmllint disable deferred-property-id
        Column {
            id: header
            width: parent.width
            spacing: 12
            topPadding: 10
            bottomPadding: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 4
                radius: 2
                color: sheet.dragging ? Theme.tint(Theme.white, 0.45) : Theme.tint(Theme.white, 0.24)
            }
            Heading {
                visible: sheet.title.length > 0
                x: 20
                text: sheet.title
                font.pixelSize: Theme.dialogTitleSize
            }
        }

        // The handle: the header's whole width takes the drag.
        Item {
            id: handleArea
            objectName: sheet.objectName ? sheet.objectName + "-handle" : ""
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: Math.max(header.height, 28)
            property real speed: 0 // px/s downwards, from the events' own time stamps

            DragHandler {
                id: handleDrag
                target: null
                xAxis.enabled: false
                cursorShape: Qt.SizeVerCursor
                // Measured in the scene: the handle itself moves as the sheet follows the pointer.
                onCentroidChanged: {
                    if (!active)
                        return
                    const delta = centroid.scenePosition.y - centroid.scenePressPosition.y
                    if (delta !== sheet.dragDelta) // the release repeats the last position
                        handleArea.speed = centroid.velocity.y
                    sheet.dragDelta = delta
                }
                onActiveChanged: {
                    if (active) {
                        handleArea.speed = 0
                        return
                    }
                    const height = sheet.restHeight - sheet.dragDelta
                    const swipedDown = handleArea.speed > 1200 && sheet.dragDelta > 24
                    if (swipedDown || height < sheet.minHeight * 0.7) {
                        sheet.close()
                        return
                    }
                    if (sheet.share > 0)
                        sheet.currentShare = Math.max(sheet.minShare, Math.min(sheet.maxShare, height / sheet.windowHeight))
                    sheet.dragDelta = 0
                }
            }
        }

        Flickable {
            id: flick
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: flick.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Column {
                id: body
                x: 20
                width: flick.width - 40
                spacing: 12
            }
        }
    }
}
