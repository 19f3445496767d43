#pragma once
// The balance payment page's view model: reads the order and the wallet, shows fees, balance and
// whether it is enough, asks a hardware order for its shipping address, pays, or sends the
// customer to the wallet top-up on the account tab.
#include "ui/kit/outcome.h"
#include "ui/orders/payment_view.h"
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace tavro {

class AppState;

class SubmitPaymentPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString orderNo READ orderNo WRITE setOrderNo NOTIFY inputsChanged)
    Q_PROPERTY(QString tier READ tier WRITE setTier NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(bool hardware READ hardware NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString rentText READ rentText NOTIFY changed)
    Q_PROPERTY(QString serviceDepositText READ serviceDepositText NOTIFY changed) // "" when no row
    Q_PROPERTY(QString deviceDepositText READ deviceDepositText NOTIFY changed)   // "" when no row
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(bool enough READ enough NOTIFY changed)
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY changed)
    Q_PROPERTY(bool paying READ paying NOTIFY changed)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)
    Q_PROPERTY(bool buttonBusy READ buttonBusy NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString shipName READ shipName WRITE setShipName NOTIFY shippingChanged)
    Q_PROPERTY(QString shipPhone READ shipPhone WRITE setShipPhone NOTIFY shippingChanged)
    Q_PROPERTY(QString shipAddress READ shipAddress WRITE setShipAddress NOTIFY shippingChanged)
public:
    explicit SubmitPaymentPageModel(QObject *parent = nullptr);
    SubmitPaymentPageModel(AppState *state, QObject *parent);

    QString orderNo() const { return m_orderNo; }
    void setOrderNo(const QString &no);
    QString tier() const { return m_tier; }
    void setTier(const QString &tier);
    QString title() const { return QStringLiteral("付款 · ") + m_orderNo; }
    bool hardware() const { return payment::isHardware(m_tier); }
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    QString rentText() const { return QStringLiteral("¥") + m_amounts.rent.text(); }
    QString serviceDepositText() const;
    QString deviceDepositText() const;
    QString totalText() const { return QStringLiteral("¥") + m_amounts.totalDue.text(); }
    QString balanceText() const { return QStringLiteral("¥") + m_balance.text(); }
    bool enough() const { return payment::enough(m_balance, m_amounts.totalDue); }
    QString balanceLine() const { return payment::balanceLine(m_balance, m_amounts.totalDue); }
    bool paying() const; // this order's payment is running, from this page or an earlier one
    payment::Button button() const { return payment::button(m_balance, m_amounts.totalDue, paying()); }
    bool buttonEnabled() const { return button().enabled; }
    bool buttonBusy() const { return button().busy; }
    QString buttonText() const { return button().text; }
    QString shipName() const { return m_shipName; }
    void setShipName(const QString &v);
    QString shipPhone() const { return m_shipPhone; }
    void setShipPhone(const QString &v);
    QString shipAddress() const { return m_shipAddress; }
    void setShipAddress(const QString &v);
    Money balance() const { return m_balance; }
    const payment::Amounts &amounts() const { return m_amounts; }

    // Reads the order, then the wallet (on opening and from "重试").
    Q_INVOKABLE void load();
    QCoro::Task<> loadTask();
    // The main button: a payment that went through closes the page with true. The payment runs
    // on when the page is closed meanwhile.
    Q_INVOKABLE QCoro::QmlTask pay();
    QCoro::Task<Outcome> payTask();
    // "去钱包充值": the account tab opens its top-up dialog; the page then closes down to the shell.
    Q_INVOKABLE void goTopup();

signals:
    void inputsChanged();
    void changed();
    void shippingChanged();
    // The payment an earlier page started for this order went through: the page closes as after
    // its own.
    void paidMeanwhile();

private:
    QPointer<AppState> m_state;
    QString m_orderNo;
    QString m_tier;
    bool m_loading = true;
    QString m_errorText;
    payment::Amounts m_amounts;
    Money m_balance;
    QString m_shipName, m_shipPhone, m_shipAddress;
    quint64 m_loadGeneration = 0;
    bool m_ownPayment = false;
};

} // namespace tavro
