pragma ComponentBehavior: Bound
import QtQuick
import TavroValdor

// The bottom navigation bar: #171B22, a pill indicator in the seed colour at 25 %, labels 12 medium.
Rectangle {
    id: bar
    property var items: []
    property int currentIndex: 0
    signal selected(int index)
    color: Theme.card
    implicitHeight: Theme.navHeight

    Row {
        anchors.fill: parent
        Repeater {
            model: bar.items
            Item {
                id: cell
                required property var modelData
                required property int index
                readonly property bool active: bar.currentIndex === index
                width: bar.width / Math.max(1, bar.items.length)
                height: bar.height
                objectName: "nav-" + modelData.key
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selected: active
                Accessible.onPressAction: bar.selected(index)
                activeFocusOnTab: true
                Keys.onSpacePressed: bar.selected(index)
                Keys.onReturnPressed: bar.selected(index)
                Keys.onEnterPressed: bar.selected(index)
                FocusRing { anchors.margins: 4; radius: 12 }

                Rectangle {
                    id: pill
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 64
                    height: 32
                    radius: 16
                    color: cell.active ? Theme.seedSoft : "transparent"
                    Behavior on color { ColorAnimation { duration: 150 } }
                    MaterialIcon {
                        anchors.centerIn: parent
                        icon: cell.modelData.icon
                        size: 24
                        color: cell.active ? Theme.text : Theme.textMuted
                    }
                }
                Body {
                    objectName: cell.objectName + "-label"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: pill.bottom
                    anchors.topMargin: 4
                    text: cell.modelData.label
                    color: cell.active ? Theme.text : Theme.textMuted
                    font.pixelSize: Theme.navLabelSize
                    font.weight: Font.Medium
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bar.selected(cell.index)
                }
            }
        }
    }
}
