import QtQuick
import QtQuick.Controls.Material

// Chooses between the spinner, the sign-in screen and the main shell.
Item {
    BusyIndicator {
        objectName: "gate-spinner"
        anchors.centerIn: parent
        running: true
        Material.accent: Theme.seed
    }
}
