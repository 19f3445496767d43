import QtQuick
import QtQuick.Layouts
import TavroValdor

// One transaction row placeholder (used inside WalletSkeleton only).
RowLayout {
    spacing: 0
    ColumnLayout {
        spacing: 6
        SkelBar { barWidth: 80; barHeight: 13; radius: 6 }
        SkelBar { barWidth: 120; barHeight: 10; radius: 6 }
    }
    Item { Layout.fillWidth: true }
    ColumnLayout {
        spacing: 6
        SkelBar { Layout.alignment: Qt.AlignRight; barWidth: 60; barHeight: 14; radius: 6 }
        SkelBar { Layout.alignment: Qt.AlignRight; barWidth: 44; barHeight: 10; radius: 6 }
    }
}
