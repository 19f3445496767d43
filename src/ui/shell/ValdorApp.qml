import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// The root: one window for the process, titled "Tavro Valdor", with the single dark theme.
ApplicationWindow {
    id: root
    objectName: "valdor-app"
    title: "Tavro Valdor"
    width: 420
    height: 760
    minimumWidth: 380
    minimumHeight: 640
    visible: true
    color: Theme.background
    font.family: Theme.fontFamily

    Material.theme: Material.Dark
    Material.primary: Theme.seed
    Material.accent: Theme.seed
    Material.background: Theme.background
    Material.foreground: Theme.text

    SafeLoader {
        objectName: "auth-gate"
        anchors.fill: parent
        source: "AuthGate.qml"
    }

    // The dialog, snack bar and toast are built after the window's first load, in slices between
    // frames: none shows at start, and built with the window they cost a tenth of the time to its
    // first frame. What Nav was asked to show meanwhile shows once they are there.
    Loader {
        id: overlays
        anchors.fill: parent
        asynchronous: true
        active: false
        source: "../kit/NavOverlays.qml"
    }
    Timer {
        running: true
        interval: 0
        onTriggered: overlays.active = true
    }
}
