/*
 * Computes and paints the traffic bar chart. The functions in traffic_chart turn a usage history
 * and an item size into a Geometry holding bars, labels, grid lines and texts; TrafficChartPlot
 * keeps that result and uses it for painting, hit testing and the tooltip. Changes to the data or
 * the size go through rebuild, which replaces the geometry and, for a new series, may start the
 * animation from the old bar heights. Hover and press only change the hovered index and ask for a
 * repaint.
 */
#include "ui/account/traffic_history_chart.h"
#include "ui/kit/interface_font.h"
#include "ui/kit/number_text.h"
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QMouseEvent>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tavro::traffic_chart {

QString fmtVolume(double mb) {
    if (mb >= 1024)
        return gigabytesText(mb);
    if (mb >= 10)
        return roundedText(mb, 0) + QStringLiteral(" MB");
    return roundedText(mb, 1) + QStringLiteral(" MB");
}

// "2024-05-01" gives "05-01"; a text under ten characters is returned whole.
QString mmdd(const QString &day) { return day.size() < 10 ? day : day.mid(5); }

std::optional<EtaRow> etaRow(std::optional<double> etaDays) {
    if (!etaDays || !std::isfinite(*etaDays))
        return std::nullopt;
    // Part days round up before the warning is decided: 5.9 becomes 6 and warns, 6.2 becomes 7 and
    // does not.
    const double up = std::ceil(*etaDays);
    EtaRow row;
    // Capped while still a double, because converting a value beyond int's range is undefined.
    row.days = up > 1e6 ? 1000000 : int(up);
    row.text = row.days <= 90 ? QStringLiteral("按近 7 日用量，预计 ") + QString::number(row.days) + QStringLiteral(" 天后用尽")
                              : QStringLiteral("按近 7 日用量，可用 90+ 天");
    row.warning = row.days < 7;
    return row;
}

Geometry geometry(const QuotaHistory &history, double remainingMb, double width, double height) {
    Geometry g;
    const qsizetype n = history.series.size();
    g.plotHeight = std::max(0.0, height - kTitlesHeight);
    // plotHeight is already set here, but there are no bars, labels or grid lines.
    if (n == 0 || history.activeDays() < 1)
        return g;
    g.placeholder = false;
    const double peak = history.maxUsedMb();
    g.peakText = QStringLiteral("峰值 ") + fmtVolume(peak);
    g.eta = etaRow(history.etaDays(remainingMb));
    // A peak of 100 puts the top at 115, so the tallest bar fills about 87% of the plot. With no
    // usage at all, 1 avoids dividing by zero.
    g.axisTop = peak > 0 ? peak * 1.15 : 1;
    // Rounds n / 6 up: 30 days give a step of 5, with labels at 0, 5, 10, 15, 20, 25 and, by the
    // rule for the last day below, 29.
    g.labelStep = int(std::clamp<qsizetype>((n + 5) / 6, 1, n));
    // 10 days would give 22 and are held to 14; 30 give about 7.3; 100 would give 2.2 and are
    // raised to 3.
    g.barWidth = std::clamp(220.0 / double(n), 3.0, 14.0);
    const double slot = width / double(n);
    for (qsizetype i = 0; i < n; ++i) {
        const TrafficDay &day = history.series[i];
        Bar bar;
        bar.centreX = slot * (double(i) + 0.5);
        bar.height = std::clamp(day.usedMb / g.axisTop, 0.0, 1.0) * g.plotHeight;
        bar.top = g.plotHeight - bar.height;
        bar.today = i == n - 1;
        bar.dateLabel = mmdd(day.day);
        bar.volume = fmtVolume(day.usedMb);
        g.bars.append(bar);
        if (i % g.labelStep == 0 || i == n - 1)
            g.labels.append({bar.centreX, bar.dateLabel});
    }
    // A plot 90 high gets lines at 60, 30 and 0, measured from the top.
    for (int k = 1; k <= 3; ++k)
        g.gridY.append(g.plotHeight - g.plotHeight * k / 3.0);
    return g;
}

} // namespace tavro::traffic_chart

namespace tavro {

using namespace traffic_chart;

TrafficChartPlot::TrafficChartPlot(QQuickItem *parent) : QQuickPaintedItem(parent) {
    // A QQuickItem receives neither hover events nor mouse buttons unless it asks for them.
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
    setImplicitHeight(kChartHeight);
    m_animation.setDuration(150);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    connect(this, &TrafficChartPlot::paletteChanged, this, [this] { update(); });
}

void TrafficChartPlot::setSeries(const QVariantList &series) {
    if (series == m_series)
        return; // every rebuild of the page hands the same list again
    m_series = series;
    QuotaHistory history;
    for (const QVariant &v : series) {
        const QVariantMap m = v.toMap();
        history.series.append({m.value(QStringLiteral("day")).toString(), m.value(QStringLiteral("usedMb")).toDouble()});
    }
    m_history = history;
    emit seriesChanged();
    rebuild(true);
}

void TrafficChartPlot::setRemainingMb(double mb) {
    if (mb == m_remainingMb)
        return;
    m_remainingMb = mb;
    // The signal for the series also announces a new remaining volume.
    emit seriesChanged();
    rebuild(false);
}

void TrafficChartPlot::setHistory(const QuotaHistory &history, double remainingMb) {
    m_history = history;
    m_remainingMb = remainingMb;
    // m_series is rebuilt to match, so that setSeries compares later lists with what is shown.
    m_series.clear();
    for (const TrafficDay &d : history.series)
        m_series.append(QVariantMap{{QStringLiteral("day"), d.day}, {QStringLiteral("usedMb"), d.usedMb}});
    emit seriesChanged();
    rebuild(true);
}

// The heights now on screen are worked out first, while the old geometry still exists, so an
// interrupted animation goes on from where it stands: a bar halfway from 10 to 30 starts again at
// 20.
void TrafficChartPlot::rebuild(bool animate) {
    QList<double> current;
    for (qsizetype i = 0; i < m_geometry.bars.size(); ++i) {
        const double to = m_geometry.bars[i].height;
        const double from = i < m_fromHeights.size() ? m_fromHeights[i] : 0;
        current.append(from + (to - from) * m_progress);
    }
    // An item without a height yet is laid out at the default chart height.
    m_geometry = traffic_chart::geometry(m_history, m_remainingMb, width(), height() > 0 ? height() : kChartHeight);
    if (animate && isComponentComplete() && isVisible()) {
        m_fromHeights = current;
        m_progress = 0;
        m_animation.stop();
        m_animation.start();
    } else {
        // Empty start heights make paint draw the final heights at once.
        m_fromHeights.clear();
        m_progress = 1;
    }
    // A shorter series may no longer have the hovered bar.
    if (m_hovered >= m_geometry.bars.size())
        setHovered(-1);
    emit geometryChanged();
    update();
}

void TrafficChartPlot::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the geometry, which depends only on the size.
    if (newGeometry.size() != oldGeometry.size())
        rebuild(false);
}

int TrafficChartPlot::barAt(double x) const {
    const qsizetype n = m_geometry.bars.size();
    if (n == 0 || width() <= 0 || x < 0 || x >= width())
        return -1;
    // The whole slot counts, not just the painted bar: with 30 bars over a width of 300, x = 25
    // hits bar 2. The clamp guards against rounding at the right edge.
    return int(std::clamp<qsizetype>(qsizetype(x / (width() / double(n))), 0, n - 1));
}

QString TrafficChartPlot::tooltipText() const {
    if (m_hovered < 0 || m_hovered >= m_geometry.bars.size())
        return {};
    const Bar &b = m_geometry.bars[m_hovered];
    return b.dateLabel + u'\n' + b.volume;
}

void TrafficChartPlot::setHovered(int index) {
    if (index == m_hovered)
        return;
    m_hovered = index;
    emit hoveredChanged();
    update();
}

void TrafficChartPlot::hoverMoveEvent(QHoverEvent *event) {
    // Below the plot lie the date labels, where hovering shows no tooltip.
    setHovered(event->position().y() <= m_geometry.plotHeight ? barAt(event->position().x()) : -1);
}

void TrafficChartPlot::hoverLeaveEvent(QHoverEvent *) { setHovered(-1); }

void TrafficChartPlot::mousePressEvent(QMouseEvent *event) {
    // A touch or click shows the bar's tooltip; a second one on the same bar hides it.
    const int index = barAt(event->position().x());
    setHovered(index == m_hovered ? -1 : index);
    event->accept();
}

void TrafficChartPlot::paint(QPainter *p) {
    const Geometry &g = m_geometry;
    if (g.placeholder)
        return;
    p->setRenderHint(QPainter::Antialiasing);

    // Three faint bands, no vertical lines, no border.
    QPen grid(m_gridColor);
    grid.setWidthF(1);
    p->setPen(grid);
    // The half pixel centres the line on a pixel row, and keeps the line at 0 inside the item.
    for (const double y : g.gridY)
        p->drawLine(QPointF(0, y + 0.5), QPointF(width(), y + 0.5));

    p->setPen(Qt::NoPen);
    for (qsizetype i = 0; i < g.bars.size(); ++i) {
        const Bar &b = g.bars[i];
        // A bar with no counterpart in the old chart grows from zero.
        const double from = i < m_fromHeights.size() ? m_fromHeights[i] : 0;
        const double h = m_fromHeights.isEmpty() ? b.height : from + (b.height - from) * m_progress;
        if (h <= 0)
            continue;
        QColor c = m_barColor;
        if (!b.today)
            c.setAlphaF(0.55);
        QPainterPath path;
        path.addRoundedRect(QRectF(b.centreX - g.barWidth / 2, g.plotHeight - h, g.barWidth, h), 3, 3);
        p->fillPath(path, c);
    }

    QFont font(QString::fromLatin1(kInterfaceFontFamily));
    font.setPixelSize(10);
    p->setFont(font);
    p->setPen(m_labelColor);
    const QFontMetricsF fm(font);
    for (const Label &l : g.labels) {
        const double w = fm.horizontalAdvance(l.text);
        // Labels near an edge are pushed inside. The inner max keeps the clamp's bounds in order
        // when the text is wider than the item.
        const double x = std::clamp(l.centreX - w / 2, 0.0, std::max(0.0, width() - w));
        // drawText takes the baseline at this point, so the ascent is added to leave 6 px above
        // the text.
        p->drawText(QPointF(x, g.plotHeight + 6 + fm.ascent()), l.text);
    }

    if (m_hovered >= 0 && m_hovered < g.bars.size()) {
        const Bar &b = g.bars[m_hovered];
        QFont tip = font;
        tip.setPixelSize(11);
        tip.setWeight(QFont::DemiBold);
        const QFontMetricsF tm(tip);
        // The wider line plus 8 px on each side; the height below is two lines plus 4 px above and
        // below.
        const double w = std::max(tm.horizontalAdvance(b.dateLabel), tm.horizontalAdvance(b.volume)) + 16;
        const double h = tm.height() * 2 + 8;
        const double x = std::clamp(b.centreX - w / 2, 0.0, std::max(0.0, width() - w));
        // The box sits 6 px above the bar's final top, but stops at the item's upper edge, so it
        // can cover part of a tall bar.
        const double y = std::max(0.0, b.top - h - 6);
        QColor bg = m_barColor;
        bg.setAlphaF(0.92);
        QPainterPath box;
        box.addRoundedRect(QRectF(x, y, w, h), 6, 6);
        p->fillPath(box, bg);
        p->setFont(tip);
        p->setPen(m_tipTextColor);
        p->drawText(QRectF(x, y + 4, w, tm.height()), Qt::AlignHCenter, b.dateLabel);
        p->drawText(QRectF(x, y + 4 + tm.height(), w, tm.height()), Qt::AlignHCenter, b.volume);
    }
}

} // namespace tavro
