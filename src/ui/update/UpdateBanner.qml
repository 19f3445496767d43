import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The found update, first on the account screen: a framed box tinted in the accent colour with
// the version, the notes, "稍后" (unless mandatory) and "立即更新". Takes no space without one.
Rectangle {
    id: banner
    objectName: "update-banner"
    visible: bannerModel.shown
    implicitHeight: visible ? column.implicitHeight + 32 : 0
    radius: Theme.cardRadius
    color: Theme.tint(Theme.seed, 0.14)
    border.width: 1
    border.color: Theme.tint(Theme.seed, 0.55)

    UpdateBannerModel { id: bannerModel }
    UpdateFlowHost { id: flowHost }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: banner.width - 32
        spacing: 10

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            MaterialIcon {
                icon: Theme.icons.systemUpdate
                size: 22
                color: Theme.primary
                Layout.alignment: Qt.AlignTop
            }
            Heading {
                objectName: "update-banner-title"
                Layout.fillWidth: true
                text: bannerModel.heading
                wrapMode: Text.Wrap
                font.pixelSize: Theme.itemSize
            }
        }
        Body {
            objectName: "update-banner-notes"
            Layout.fillWidth: true
            visible: bannerModel.notes.length > 0
            text: bannerModel.notes
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: Theme.noteSize
            lineHeight: 1.2
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "update-banner-later"
                visible: bannerModel.canDismiss
                flat: true
                text: "稍后"
                Material.foreground: Theme.textSecondary
                onClicked: bannerModel.dismiss()
            }
            PrimaryButton {
                objectName: "update-banner-now"
                enabled: !flowHost.flow.running
                text: "立即更新"
                implicitHeight: 40
                font.pixelSize: Theme.bodySize
                Layout.preferredWidth: 104
                onClicked: flowHost.flow.start(bannerModel.info)
            }
        }
    }
}
