pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// "安全日志": the account's events as the backend sends them, read-only.
Rectangle {
    id: page
    objectName: "seclog-page"
    color: Theme.background

    SecurityLogModel { id: log }

    TitleBar {
        id: bar
        objectName: "seclog-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "安全日志"
        showBack: true
        onBack: Nav.pop()
    }

    BusyIndicator {
        objectName: "seclog-loading"
        anchors.centerIn: parent
        visible: log.loading
        running: visible
    }

    PageError {
        objectName: "seclog-error"
        anchors.centerIn: parent
        width: parent.width - 2 * Theme.pageMargin
        visible: !log.loading && log.error.length > 0
        message: log.error
        retryName: "seclog-retry"
        onRetry: log.load()
    }

    Body {
        objectName: "seclog-empty"
        anchors.centerIn: parent
        visible: !log.loading && log.error.length === 0 && log.events.length === 0
        text: "暂无安全记录"
        color: Theme.textMuted
    }

    ListView {
        id: list
        objectName: "seclog-list"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: Theme.pageMargin
        anchors.rightMargin: Theme.pageMargin
        topMargin: 8
        bottomMargin: 16
        spacing: Theme.cardSpacing
        clip: true
        visible: !log.loading && log.error.length === 0 && log.events.length > 0
        model: log.events
        delegate: Card {
            id: logCard
            required property var modelData
            required property int index
            objectName: "seclog-event-" + index
            width: list.width
            RowLayout {
                width: parent.width
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    width: 36
                    height: 36
                    radius: 18
                    color: Theme.tint(Theme.teal, 0.12)
                    MaterialIcon {
                        anchors.centerIn: parent
                        icon: Theme.icons[logCard.modelData.icon] || Theme.icons.circle
                        size: 18
                        color: Theme.teal
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Body {
                        objectName: "seclog-title-" + logCard.index
                        Layout.fillWidth: true
                        text: logCard.modelData.title
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.itemSize
                        font.weight: Font.DemiBold
                    }
                    Body {
                        Layout.fillWidth: true
                        visible: logCard.modelData.detail.length > 0
                        text: logCard.modelData.detail
                        color: Theme.textMuted
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.noteSize
                    }
                }
                Caption {
                    objectName: "seclog-time-" + logCard.index
                    Layout.alignment: Qt.AlignTop
                    text: logCard.modelData.time
                    color: Theme.textDisabled
                }
            }
        }
    }
}
