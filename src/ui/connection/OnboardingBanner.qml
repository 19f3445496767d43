import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The next getting-started step for a new customer, or the invitation to the first connection.
Rectangle {
    id: banner
    objectName: "onboarding-banner"
    visible: vm.shown
    implicitHeight: visible ? row.implicitHeight + 24 : 0
    radius: 14
    color: Theme.tint(Theme.seed, 0.14)
    border.width: 1
    border.color: Theme.tint(Theme.seed, 0.35)

    OnboardingBannerModel { id: vm }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 4
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 10
        MaterialIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            icon: Theme.icons.flag
            size: 20
            color: Theme.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Body {
                objectName: "onboarding-text"
                Layout.fillWidth: true
                text: vm.text
                wrapMode: Text.Wrap
                font.pixelSize: Theme.noteSize
                font.weight: Font.Medium
                lineHeight: 1.25
            }
            Button {
                objectName: "onboarding-step"
                id: stepButton
                visible: vm.buttonText.length > 0
                text: vm.buttonText
                flat: true
                padding: 0
                leftPadding: 12
                rightPadding: 12
                implicitHeight: 32
                font.pixelSize: Theme.noteSize
                font.weight: Font.DemiBold
                Material.foreground: Theme.primary
                background: Rectangle {
                    radius: 10
                    color: Theme.tint(Theme.primary, stepButton.down ? 0.28 : 0.16)
                }
                onClicked: vm.openStep()
            }
        }
        IconButton {
            objectName: "onboarding-close"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 36
            implicitHeight: 36
            glyph: Theme.icons.close
            iconSize: 18
            tip: "收起"
            onClicked: vm.dismiss()
        }
    }
}
