#pragma once
// Loading placeholders: grey rounded bars (SkelBar) and the light band that sweeps across them
// (Shimmer). The band is painted inside each bar's own rounded shape, so it lightens the bars'
// pixels and nothing around them.
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QVariantAnimation>
#include <array>

namespace tavro {

// The sweep: t runs from 0 to 1 in 1200 ms and starts again, for as long as the item exists.
class ShimmerBand : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal t READ t WRITE setT NOTIFY tChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
public:
    static constexpr int kPeriodMs = 1200;
    explicit ShimmerBand(QQuickItem *parent = nullptr);
    ~ShimmerBand() override;

    qreal t() const { return m_t; }
    void setT(qreal t); // tests freeze the band at a position
    bool running() const { return m_animation.state() == QAbstractAnimation::Running; }
    void setRunning(bool on); // tests freeze the sweep

    struct Stop {
        qreal position;
        qreal alpha; // of white
        bool operator==(const Stop &) const = default;
    };
    // The band's three stops at sweep position t: transparent, 0x22, transparent at t - 0.3, t,
    // t + 0.3, each limited to 0..1 (in the shimmer's own width).
    static std::array<Stop, 3> bandStops(qreal t);

protected:
    void componentComplete() override;

signals:
    void tChanged();
    void runningChanged();

private:
    QVariantAnimation m_animation;
    bool m_wanted = true; // what `running` asked for; applied once the item is complete
    qreal m_t = 0;
};

// One grey bar: a rounded rectangle filled with white at 6 % opacity, with the band of the
// nearest enclosing ShimmerBand painted over it.
class SkelBarPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    static constexpr qreal kBaseAlpha = 0.06;
    explicit SkelBarPainter(QQuickItem *parent = nullptr);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    void paint(QPainter *painter) override;

signals:
    void radiusChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void componentComplete() override;

private:
    void findShimmer();
    void updatePolish() override;
    qreal m_radius = 6;
    QPointer<ShimmerBand> m_shimmer;
    QMetaObject::Connection m_connection;
};

} // namespace tavro
