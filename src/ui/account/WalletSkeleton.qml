import QtQuick
import QtQuick.Layouts
import TavroValdor

// The wallet card while it loads: balance, top-up button, then three transaction rows.
Shimmer {
    ColumnLayout {
        width: parent.width
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            ColumnLayout {
                spacing: 6
                SkelBar { barWidth: 40; barHeight: 11; radius: 6 }
                SkelBar { barWidth: 90; barHeight: 22; radius: 8 }
            }
            Item { Layout.fillWidth: true }
            SkelBar { barWidth: 72; barHeight: 32; radius: 10 }
        }
        Rectangle {
            Layout.topMargin: 18
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.tint(Theme.white, 0.08)
        }
        TxnRowSkel { Layout.topMargin: 14; Layout.fillWidth: true }
        TxnRowSkel { Layout.topMargin: 14; Layout.fillWidth: true }
        TxnRowSkel { Layout.topMargin: 14; Layout.fillWidth: true }
    }
}
