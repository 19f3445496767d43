import QtQuick
import QtQuick.Controls
import TavroValdor

// Draws Nav's page stack over the whole signed-in window (the bottom bar is not under it). Each
// page is loaded through SafeLoader, so a page that fails to build shows the fallback panel and
// can still be closed. Escape and the OS back key close the top page unless a dialog or sheet
// is open (it takes the key itself).
StackView {
    id: stack
    objectName: "page-stack"
    visible: depth > 0 || busy

    Component {
        id: frame
        Rectangle {
            id: pageFrame
            property int entryId
            property string page
            property var props
            objectName: "page-frame"
            color: Theme.background
            SafeLoader {
                id: loader
                anchors.fill: parent
            }
            Component.onCompleted: loader.setSource("qrc:/qt/qml/TavroValdor/" + page, props || {})
        }
    }

    Connections {
        target: Nav
        function onPageOpened(id, page, props) {
            stack.push(frame, { entryId: id, page: page, props: props })
        }
        function onPagesClosed(depth) {
            if (depth <= 0)
                stack.clear()
            else if (stack.depth > depth)
                stack.pop(stack.get(depth - 1))
        }
    }

    Shortcut {
        // The linter of Qt 6.4 does not know the StandardKey enumeration.
        sequences: [StandardKey.Back, "Esc", "Back"] // qmllint disable unqualified
        enabled: Nav.depth > 0 && !Nav.escapeHeld
        onActivated: Nav.pop()
    }

    // Pages belong to the signed-in window: a new shell starts empty, a closed one closes them all.
    Component.onCompleted: Nav.popToRoot()
    Component.onDestruction: Nav.discard()
}
