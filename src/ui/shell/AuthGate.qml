import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// Chooses between the spinner, the sign-in screen and the main shell; the model handles the exit
// request, the tray's actions and the background update checks.
Item {
    id: gate
    readonly property var auth: AppState.auth

    AuthGateModel {
        id: model
        window: gate.Window.window
    }

    BusyIndicator {
        objectName: "gate-spinner"
        anchors.centerIn: parent
        visible: gate.auth.loading
        running: visible
        Material.accent: Theme.seed
    }

    SafeLoader {
        objectName: "gate-content"
        anchors.fill: parent
        source: gate.auth.loading ? "" : (gate.auth.loggedIn ? "HomeShell.qml" : "../auth/LoginPage.qml")
    }
}
