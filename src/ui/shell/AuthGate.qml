import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// Chooses between the spinner, the sign-in screen and the main shell.
Item {
    id: gate
    readonly property var auth: AppState.auth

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
