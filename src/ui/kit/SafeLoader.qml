import QtQuick
import TavroValdor

// Loads a page part; when it fails to build, the fallback panel is drawn in its place and the rest
// of the window keeps working. The engine's error reaches the crash reporter through the UI hook.
Loader {
    id: loader
    asynchronous: false

    Rectangle {
        objectName: "fallback-panel"
        anchors.fill: parent
        visible: loader.status === Loader.Error
        color: Theme.fallbackPanel
        Body {
            anchors.centerIn: parent
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "界面加载遇到小问题，请切换页面或重启应用"
            color: Theme.textMuted
        }
    }
}
