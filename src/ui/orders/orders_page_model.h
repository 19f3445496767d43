#pragma once
// The orders tab's view model: watches the customer's orders for the page's life and turns them
// into tiles, the activation button and the load states; runs the activation; and tells the state
// container when the list must be fetched again (pull, new-order page closed, order paid).
#include "ui/kit/outcome.h"
#include "ui/orders/orders_page_view.h"
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace tavro {

class AppState;

class OrdersPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(bool activationShown READ activationShown NOTIFY changed)
    Q_PROPERTY(bool activating READ activating NOTIFY activatingChanged)
public:
    explicit OrdersPageModel(QObject *parent = nullptr);
    OrdersPageModel(AppState *state, QObject *parent);
    ~OrdersPageModel() override;

    bool loading() const;
    QString errorText() const;
    bool empty() const;
    QString emptyText() const { return orders_page::kEmptyText; }
    QVariantList tiles() const;
    bool activationShown() const;
    bool activating() const { return m_activating; }

    // The orders currently held: empty while loading or after a failure.
    std::vector<OrderCard> held() const;

    // The play button. Yields the snack bar's text; none when nothing is to be shown (a run is
    // already going, or the page went away).
    Q_INVOKABLE QCoro::QmlTask activate();
    QCoro::Task<Outcome> activateTask();
    // Pull to refresh and retry.
    Q_INVOKABLE void refresh();
    // The new-order page closed, whatever its result.
    Q_INVOKABLE void newOrderClosed();
    // The payment page closed, whatever its result.
    Q_INVOKABLE void paymentClosed();

signals:
    void changed();
    void activatingChanged();

private:
    void setActivating(bool on);

    QPointer<AppState> m_state;
    bool m_activating = false;
};

} // namespace tavro
