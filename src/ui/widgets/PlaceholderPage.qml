import QtQuick
import TavroValdor

// A tab whose screen arrives later: its title bar and a calm note in the middle.
Rectangle {
    id: page
    property string title
    property string icon: Theme.icons.construction
    property string note: "此页面正在建设中，敬请期待"
    property bool showBack: false
    signal back()
    default property alias actions: bar.actions
    color: Theme.background

    TitleBar {
        id: bar
        objectName: page.objectName ? page.objectName + "-bar" : ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: page.title
        showBack: page.showBack
        onBack: page.back()
    }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -bar.height / 2
        spacing: 14
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 36
            color: Theme.card
            MaterialIcon {
                anchors.centerIn: parent
                icon: page.icon
                size: 34
                color: Theme.primary
            }
        }
        Text {
            objectName: page.objectName ? page.objectName + "-note" : ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.note
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
        }
    }
}
