import QtQuick
import QtQuick.Layouts
import TavroValdor

// The plan rights: name, price, end date, the seats tile and the deposit.
SectionLoader {
    id: root
    required property AccountPageModel vm
    status: vm.meState
    errorName: "account-plan-error"
    onRetry: root.vm.retryMe()

    placeholder: PlanRightsSkeleton {
        objectName: "account-plan-skeleton"
        width: parent.width
    }
    ColumnLayout {
        width: parent.width
        spacing: 4
        Body {
            objectName: "account-plan-name"
            text: root.vm.planName
            // Without a plan the dash is a value's absence, set like the other muted values.
            color: root.vm.planNamed ? Theme.text : Theme.textMuted
            font.pixelSize: root.vm.planNamed ? Theme.displayMediumSize : Theme.bodySize
            font.weight: root.vm.planNamed ? Font.Black : Font.Normal
        }
        Body {
            objectName: "account-plan-price"
            visible: text.length > 0
            text: root.vm.priceLine
            color: Theme.teal
            font.pixelSize: Theme.itemSize
            font.weight: Font.DemiBold
        }
        RowLayout {
            visible: root.vm.endDate.length > 0
            Layout.topMargin: 4
            spacing: 6
            MaterialIcon { icon: Theme.icons.event; size: 16; color: Theme.textMuted }
            Body {
                objectName: "account-plan-end"
                text: root.vm.endDate
                color: Theme.textSecondary
                font.pixelSize: Theme.noteSize
            }
        }
        NavTile {
            objectName: "account-seats"
            Layout.fillWidth: true
            Layout.topMargin: 4
            glyph: Theme.icons.devices
            title: "设备席位"
            subtitle: root.vm.seatsSubtitle
            onClicked: Nav.push("account/DevicesPage.qml", {})
        }
        KvRow {
            objectName: "account-deposit"
            Layout.fillWidth: true
            visible: root.vm.deposit.length > 0
            label: "服务押金"
            value: root.vm.deposit
        }
    }
}
