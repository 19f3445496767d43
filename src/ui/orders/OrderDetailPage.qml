pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// One order, read-only: summary, line items, amounts, whether a payment was declared, and where a
// device is shipped to.
ScrollPage {
    id: page
    objectName: "order-page"
    property string orderNo

    OrderDetailPageModel {
        id: vm
        orderNo: page.orderNo
    }
    Component.onCompleted: vm.load()

    barName: "order-bar"
    title: vm.title
    showBack: true
    onBack: Nav.pop()
    bodyShown: !vm.loading && vm.errorText.length === 0
    contentHeight: cards.implicitHeight + 32
    body: ColumnLayout {
        id: cards
        x: Theme.pageMargin
        y: 8
        width: page.flickable.width - 2 * Theme.pageMargin
        spacing: 12

        Repeater {
            model: vm.sections
            Card {
                id: section
                required property var modelData
                objectName: "order-card-" + modelData.key
                Layout.fillWidth: true
                spacing: 10

                Heading {
                    text: section.modelData.title
                    font.pixelSize: Theme.itemSize
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.outline
                }
                Repeater {
                    model: section.modelData.rows
                    Row {
                        id: rowDelegate
                        required property var modelData
                        required property int index
                        width: parent.width
                        Body {
                            width: 96
                            text: rowDelegate.modelData.label
                            color: Theme.textMuted
                            font.pixelSize: Theme.noteSize
                        }
                        Body {
                            objectName: "order-" + section.modelData.key + "-" + index
                            width: parent.width - 96
                            text: rowDelegate.modelData.value
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.noteSize
                            font.weight: Font.Bold
                        }
                    }
                }
            }
        }
    }

    BusyIndicator {
        objectName: "order-loading"
        anchors.centerIn: page.flickable
        visible: vm.loading
        running: visible
        Material.accent: Theme.primary
    }

    Body {
        objectName: "order-error"
        visible: !vm.loading && vm.errorText.length > 0
        anchors.centerIn: page.flickable
        width: page.flickable.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: vm.errorText
        color: Theme.textMuted
    }

}
