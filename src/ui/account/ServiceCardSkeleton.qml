import QtQuick
import QtQuick.Layouts
import TavroValdor

// The service status card while it loads.
Shimmer {
    ColumnLayout {
        width: parent.width
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            SkelBar { barWidth: 120; barHeight: 14; radius: 6 }
            Item { Layout.fillWidth: true }
            SkelBar { barWidth: 56; barHeight: 12; radius: 6 }
        }
        SkelBar { Layout.topMargin: 20; barWidth: 60; barHeight: 11; radius: 6 }
        SkelBar { Layout.topMargin: 10; barWidth: 160; barHeight: 34; radius: 8 }
        SkelBar { Layout.topMargin: 14; barHeight: 8; radius: 4 }
        SkelBar { Layout.topMargin: 10; barWidth: 180; barHeight: 11; radius: 6 }
        RowLayout {
            Layout.topMargin: 18
            spacing: 16
            SkelBar { barWidth: 60; barHeight: 12; radius: 6 }
            SkelBar { barWidth: 130; barHeight: 14; radius: 6 }
        }
    }
}
