/*
 * Draws loading placeholders as faint white rounded bars with a light band sweeping over them.
 * ShimmerBand only owns the clock: its animation drives t, and each change is announced through
 * tChanged. A SkelBarPainter looks up its parent chain for the nearest band, repaints on that
 * signal and paints the slice of the gradient that falls inside its own shape. Because bars can be
 * built before their ancestors are joined up, the lookup is repeated on parent and scene changes,
 * on completion and at polish.
 */
#include "ui/kit/skeleton.h"
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavro {

ShimmerBand::ShimmerBand(QQuickItem *parent) : QQuickItem(parent) {
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kPeriodMs);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setT(v.toReal()); });
    connect(&m_animation, &QAbstractAnimation::stateChanged, this, &ShimmerBand::runningChanged);
}

// Stops the animation while this object is still whole, since stopping emits stateChanged and that
// signal is forwarded from here.
ShimmerBand::~ShimmerBand() { m_animation.stop(); }

void ShimmerBand::componentComplete() {
    QQuickItem::componentComplete();
    if (m_wanted)
        m_animation.start();
}

void ShimmerBand::setRunning(bool on) {
    // Recorded even before completion, so a `running: false` set from QML keeps componentComplete
    // from starting the sweep.
    m_wanted = on;
    if (!isComponentComplete() || on == running())
        return;
    if (on)
        m_animation.start();
    else
        m_animation.stop();
}

void ShimmerBand::setT(qreal t) {
    // qFuzzyCompare is useless near zero, where every sweep starts, so both sides are shifted by
    // one.
    if (qFuzzyCompare(t + 1, m_t + 1))
        return;
    m_t = t;
    emit tChanged();
}

std::array<ShimmerBand::Stop, 3> ShimmerBand::bandStops(qreal t) {
    const auto clamp = [](qreal v) { return std::clamp<qreal>(v, 0.0, 1.0); };
    // At t = 0.2 the stops sit at 0, 0.2 and 0.5; at t = 0.9, at 0.6, 0.9 and 1.
    return {Stop{clamp(t - 0.3), 0.0}, Stop{clamp(t), 0x22 / 255.0}, Stop{clamp(t + 0.3), 0.0}};
}

SkelBarPainter::SkelBarPainter(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void SkelBarPainter::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void SkelBarPainter::componentComplete() {
    QQuickPaintedItem::componentComplete();
    // Ancestors may still be joining the tree: look again before the first frame.
    findShimmer();
    polish();
}

void SkelBarPainter::updatePolish() {
    QQuickPaintedItem::updatePolish();
    // Catches a band that became an ancestor without this item's own parent changing, which
    // itemChange does not report.
    if (!m_shimmer)
        findShimmer();
}

void SkelBarPainter::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemParentHasChanged || change == ItemSceneChange)
        findShimmer();
}

void SkelBarPainter::findShimmer() {
    ShimmerBand *found = nullptr;
    for (QQuickItem *p = parentItem(); p && !found; p = p->parentItem())
        found = qobject_cast<ShimmerBand *>(p);
    if (found == m_shimmer)
        return;
    // Without this the bar would go on repainting for a band it has left.
    disconnect(m_connection);
    m_shimmer = found;
    if (found)
        m_connection = connect(found, &ShimmerBand::tChanged, this, [this] { update(); });
    update();
}

void SkelBarPainter::paint(QPainter *painter) {
    const QRectF r = boundingRect();
    if (r.isEmpty())
        return;
    QPainterPath path;
    // Limits the corner to half the shorter side: a 100 x 8 bar with radius 6 gets 4.
    const qreal radius = std::min({m_radius, r.width() / 2, r.height() / 2});
    path.addRoundedRect(r, radius, radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, QColor::fromRgbF(1, 1, 1, kBaseAlpha));
    if (!m_shimmer || m_shimmer->width() <= 0)
        return;
    // The gradient runs across the shimmer's width, expressed in this bar's coordinates.
    const qreal x0 = mapFromItem(m_shimmer, QPointF(0, 0)).x();
    // For a shimmer 300 wide and a bar 40 to the right of its left edge, the gradient runs from
    // -40 to 260, so separate bars show parts of one common band.
    const qreal x1 = mapFromItem(m_shimmer, QPointF(m_shimmer->width(), 0)).x();
    QLinearGradient gradient(x0, 0, x1, 0);
    for (const auto &stop : ShimmerBand::bandStops(m_shimmer->t()))
        gradient.setColorAt(stop.position, QColor::fromRgbF(1, 1, 1, stop.alpha));
    painter->fillPath(path, gradient);
}

} // namespace tavro
