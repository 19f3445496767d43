#pragma once
// The new-order page's view model: plan kind, tier and term, the catalogue texts that follow the
// tier, and the order request with its busy state.
#include "ui/kit/outcome.h"
#include "ui/orders/new_order_view.h"
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace tavro {

class AppState;

class NewOrderPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString planKind READ planKind NOTIFY changed)
    Q_PROPERTY(QString tier READ tier WRITE setTier NOTIFY changed)
    Q_PROPERTY(int term READ term WRITE setTerm NOTIFY changed) // 0 monthly, 1 quarterly, 2 annual
    Q_PROPERTY(QStringList termLabels READ termLabels CONSTANT)
    Q_PROPERTY(QString priceLine READ priceLine NOTIFY changed)
    Q_PROPERTY(QStringList features READ features NOTIFY changed)
    Q_PROPERTY(QVariantList tierTiles READ tierTiles CONSTANT)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
public:
    explicit NewOrderPageModel(QObject *parent = nullptr);
    NewOrderPageModel(AppState *state, QObject *parent);

    QString planKind() const { return m_planKind; }
    QString tier() const { return m_tier == new_order::Tier::flagship ? QStringLiteral("flagship") : QStringLiteral("std"); }
    void setTier(const QString &tier);
    int term() const { return int(m_term); }
    void setTerm(int term);
    QStringList termLabels() const;
    QString priceLine() const { return new_order::priceLine(m_tier); }
    QStringList features() const { return new_order::features(m_tier); }
    QVariantList tierTiles() const;
    bool submitting() const; // an order is being placed, from this page or an earlier one

    // A tap on the plan card outside its tier tiles: the app plan, and the term back to monthly.
    Q_INVOKABLE void tapPlanCard();
    // "确认下单": a placed order closes the page; text "" when nothing is to be shown.
    Q_INVOKABLE QCoro::QmlTask submit();
    QCoro::Task<Outcome> submitTask();

signals:
    void changed();
    void submittingChanged();

private:

    QPointer<AppState> m_state;
    QString m_planKind = QStringLiteral("app");
    new_order::Tier m_tier = new_order::Tier::std;
    new_order::Term m_term = new_order::Term::monthly;
};

} // namespace tavro
