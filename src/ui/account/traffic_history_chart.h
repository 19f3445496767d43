#pragma once
// The 30-day traffic chart: its geometry (bars, grid, date labels, peak and forecast texts) from a
// QuotaHistory and the remaining megabytes, computed by one pure function; and the item that draws
// it, with a tooltip per bar and a short linear animation between two series.
#include "model/quota_history.h"
#include <QColor>
#include <QList>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantAnimation>
#include <optional>

namespace tavro::traffic_chart {

constexpr double kChartHeight = 160; // bars and their bottom titles
constexpr double kTitlesHeight = 22;

// >= 1024 MB in GB (no decimal when whole, else one), 10 MB up without decimals, below that one.
QString fmtVolume(double mb);
// "2026-03-01" -> "03-01"; a text shorter than 10 characters unchanged.
QString mmdd(const QString &day);

struct EtaRow {
    int days = 0; // the forecast rounded up
    QString text;
    bool warning = false; // under 7 days: amber, trend-down icon, semi-bold
};
std::optional<EtaRow> etaRow(std::optional<double> etaDays);

struct Bar {
    double centreX = 0; // in the chart's width
    double top = 0;     // from the top of the plot area
    double height = 0;
    bool today = false; // the last bar, in full teal (the others at 55 %)
    QString dateLabel;  // for the tooltip
    QString volume;     // for the tooltip
};
struct Label {
    double centreX = 0;
    QString text;
};

struct Geometry {
    bool placeholder = true; // no series, or no day with traffic
    QString peakText;        // "峰值 1.5 GB"
    std::optional<EtaRow> eta;
    double axisTop = 1;      // 1.15 × the peak, or 1 without one
    int labelStep = 1;
    double barWidth = 0;
    double plotHeight = 0;   // the chart's height less the bottom titles
    QList<Bar> bars;
    QList<double> gridY;     // horizontal lines at each third of the axis top
    QList<Label> labels;     // under every labelStep-th bar and the last one
};
Geometry geometry(const QuotaHistory &history, double remainingMb, double width, double height = kChartHeight);

} // namespace tavro::traffic_chart

namespace tavro {

// The bars, grid, date titles and tooltip of the chart; the header and forecast rows around it are
// laid out in QML from the texts this item exposes.
class TrafficChartPlot : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(double remainingMb READ remainingMb WRITE setRemainingMb NOTIFY seriesChanged)
    Q_PROPERTY(bool placeholder READ placeholder NOTIFY geometryChanged)
    Q_PROPERTY(QString peakText READ peakText NOTIFY geometryChanged)
    Q_PROPERTY(bool etaShown READ etaShown NOTIFY geometryChanged)
    Q_PROPERTY(QString etaText READ etaText NOTIFY geometryChanged)
    Q_PROPERTY(bool etaWarning READ etaWarning NOTIFY geometryChanged)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY hoveredChanged)
    Q_PROPERTY(QString tooltipText READ tooltipText NOTIFY hoveredChanged)
    // The palette comes from Theme: bars and the tooltip's fill, the grid bands, the date titles
    // and the tooltip's text.
    Q_PROPERTY(QColor barColor MEMBER m_barColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor gridColor MEMBER m_gridColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor labelColor MEMBER m_labelColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor tipTextColor MEMBER m_tipTextColor NOTIFY paletteChanged)
public:
    explicit TrafficChartPlot(QQuickItem *parent = nullptr);

    // Each entry: {day: text, usedMb: number}.
    QVariantList series() const { return m_series; }
    void setSeries(const QVariantList &series);
    double remainingMb() const { return m_remainingMb; }
    void setRemainingMb(double mb);
    void setHistory(const QuotaHistory &history, double remainingMb);

    const traffic_chart::Geometry &chartGeometry() const { return m_geometry; }
    bool placeholder() const { return m_geometry.placeholder; }
    QString peakText() const { return m_geometry.peakText; }
    bool etaShown() const { return m_geometry.eta.has_value(); }
    QString etaText() const { return m_geometry.eta ? m_geometry.eta->text : QString(); }
    bool etaWarning() const { return m_geometry.eta && m_geometry.eta->warning; }
    int hoveredIndex() const { return m_hovered; }
    QString tooltipText() const;
    // The bar under a point of the item (-1 for none).
    Q_INVOKABLE int barAt(double x) const;

    void paint(QPainter *painter) override;

signals:
    void seriesChanged();
    void geometryChanged();
    void hoveredChanged();
    void paletteChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuild(bool animate);
    void setHovered(int index);

    QVariantList m_series;
    double m_remainingMb = 0;
    QuotaHistory m_history;
    traffic_chart::Geometry m_geometry;
    QList<double> m_fromHeights; // bar heights the animation starts from
    QVariantAnimation m_animation;
    double m_progress = 1;
    int m_hovered = -1;
    QColor m_barColor;
    QColor m_gridColor;
    QColor m_labelColor;
    QColor m_tipTextColor;
};

} // namespace tavro
