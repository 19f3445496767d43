import QtQuick
import QtQuick.Layouts
import TavroValdor

// The 30-day traffic chart: header with the peak, the forecast row, the bars (TrafficChartPlot),
// or the placeholder while there is not yet a day with traffic.
Rectangle {
    id: chart
    property alias series: plot.series
    property alias remainingMb: plot.remainingMb
    color: Theme.card
    radius: Theme.cardRadius
    implicitHeight: column.implicitHeight + 2 * Theme.cardPadding

    ColumnLayout {
        id: column
        x: Theme.cardPadding
        y: Theme.cardPadding
        width: chart.width - 2 * Theme.cardPadding
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            visible: !plot.placeholder
            spacing: 6
            MaterialIcon { icon: Theme.icons.showChart; size: 18; color: Theme.teal }
            Body {
                Layout.fillWidth: true
                text: "近 30 天流量趋势"
                font.weight: Font.DemiBold
            }
            Caption {
                objectName: chart.objectName + "-peak"
                text: plot.peakText
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: !plot.placeholder && plot.etaShown
            spacing: 6
            MaterialIcon {
                icon: plot.etaWarning ? Theme.icons.trendingDown : Theme.icons.schedule
                size: 16
                color: plot.etaWarning ? Theme.amber : Theme.textMuted
            }
            Caption {
                objectName: chart.objectName + "-eta"
                Layout.fillWidth: true
                text: plot.etaText
                color: plot.etaWarning ? Theme.amber : Theme.textMuted
                font.weight: plot.etaWarning ? Font.DemiBold : Font.Normal
            }
        }
        TrafficChartPlot {
            id: plot
            objectName: chart.objectName + "-plot"
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            visible: !placeholder
            barColor: Theme.teal
            gridColor: Theme.chartGrid
            labelColor: Theme.chartLabel
            tipTextColor: Theme.background
        }
        RowLayout {
            objectName: chart.objectName + "-placeholder"
            Layout.fillWidth: true
            visible: plot.placeholder
            spacing: 8
            MaterialIcon { icon: Theme.icons.insights; size: 20; color: Theme.textMuted }
            Body {
                Layout.fillWidth: true
                text: "正在积累用量数据，明日起显示每日流量趋势"
                color: Theme.textMuted
                wrapMode: Text.Wrap
                font.pixelSize: Theme.noteSize
            }
        }
    }
}
