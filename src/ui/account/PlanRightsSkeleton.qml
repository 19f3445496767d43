import QtQuick
import QtQuick.Layouts
import TavroValdor

// The plan rights card while it loads.
Shimmer {
    ColumnLayout {
        width: parent.width
        spacing: 0
        SkelBar { barWidth: 120; barHeight: 24; radius: 8 }
        SkelBar { Layout.topMargin: 10; barWidth: 90; barHeight: 16; radius: 6 }
        SkelBar { Layout.topMargin: 12; barWidth: 150; barHeight: 13; radius: 6 }
        RowLayout {
            Layout.topMargin: 18
            Layout.fillWidth: true
            spacing: 0
            SkelBar { barWidth: 24; barHeight: 24; radius: 6 }
            SkelBar { Layout.leftMargin: 12; barWidth: 100; barHeight: 14; radius: 6 }
            Item { Layout.fillWidth: true }
            SkelBar { barWidth: 18; barHeight: 18; radius: 4 }
        }
    }
}
