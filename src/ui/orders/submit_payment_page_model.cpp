#include "ui/orders/submit_payment_page_model.h"
#include "ui/orders/orders_page_view.h"
#include "api/customer_api.h"
#include "model/wallet.h"
#include "ui/orders/order_request.h"
#include "service/async.h"
#include "state/app_state.h"

namespace tavro {

using namespace payment;

SubmitPaymentPageModel::SubmitPaymentPageModel(QObject *parent) : SubmitPaymentPageModel(AppState::current(), parent) {}

SubmitPaymentPageModel::SubmitPaymentPageModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    if (!m_state)
        return;
    connect(m_state, &AppState::orderRequestsChanged, this, &SubmitPaymentPageModel::changed);
    // A page opened again while an earlier one's payment ran learns how it ended.
    connect(m_state, &AppState::orderRequestEnded, this, [this](const QString &key, bool succeeded) {
        if (key != order_request::payKey(m_orderNo) || m_ownPayment)
            return;
        if (succeeded)
            emit paidMeanwhile();
        else
            load();
    });
}

void SubmitPaymentPageModel::setOrderNo(const QString &no) {
    if (no == m_orderNo)
        return;
    m_orderNo = no;
    emit inputsChanged();
    emit changed(); // whether a payment runs depends on the order
}

void SubmitPaymentPageModel::setTier(const QString &tier) {
    if (tier == m_tier)
        return;
    m_tier = tier;
    emit inputsChanged();
}

QString SubmitPaymentPageModel::serviceDepositText() const {
    return m_amounts.serviceDeposit > Money() ? QStringLiteral("¥") + m_amounts.serviceDeposit.text() : QString();
}

QString SubmitPaymentPageModel::deviceDepositText() const {
    return m_amounts.deviceDeposit > Money() ? QStringLiteral("¥") + m_amounts.deviceDeposit.text() : QString();
}

void SubmitPaymentPageModel::setShipName(const QString &v) {
    if (v != m_shipName) {
        m_shipName = v;
        emit shippingChanged();
    }
}

void SubmitPaymentPageModel::setShipPhone(const QString &v) {
    if (v != m_shipPhone) {
        m_shipPhone = v;
        emit shippingChanged();
    }
}

void SubmitPaymentPageModel::setShipAddress(const QString &v) {
    if (v != m_shipAddress) {
        m_shipAddress = v;
        emit shippingChanged();
    }
}

void SubmitPaymentPageModel::load() { detached(loadTask()); }

QCoro::Task<> SubmitPaymentPageModel::loadTask() {
    if (!m_state)
        co_return;
    QPointer self(this);
    QPointer<AppState> state = m_state;
    // A retry while a read runs leaves only the newest one to finish the page.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_errorText.clear();
    emit changed();

    // Named, not temporaries of the co_await: GCC 12 mishandles those across the suspension.
    auto detailReading = awaitAnswer(state->customerApi().orderDetail(m_orderNo), QStringLiteral("orders"));
    const auto detail = co_await std::move(detailReading);
    if (!self || !state)
        co_return;
    std::optional<Answer<Result<Wallet>>> wallet;
    if (detail) {
        auto reading = awaitAnswer(state->customerApi().wallet(), QStringLiteral("orders"));
        wallet = co_await std::move(reading);
    }
    if (!self || generation != m_loadGeneration)
        co_return;

    // An answer that could not be read is that read's failure; no answer at all says so.
    auto failed = [](const auto &answer, const QString &readFailure) {
        return answer.errorKind == ApiError::Kind::badAnswer ? readFailure : answer.noAnswer;
    };
    m_loading = false;
    std::optional<Amounts> amounts;
    if (!detail) {
        m_errorText = failed(detail, kOrderLoadFailed);
    } else if (!detail->ok() || !detail->hasData()) {
        m_errorText = detail->msg().isEmpty() ? kOrderLoadFailed : detail->msg();
    } else if (!(amounts = amountsOf(readOrderDetail(*detail->data())))) {
        // Without a readable total there is nothing honest to ask for.
        m_errorText = kOrderLoadFailed;
    } else if (!*wallet) {
        m_errorText = failed(*wallet, kWalletLoadFailed);
    } else if (!(*wallet)->ok() || !(*wallet)->hasData()) {
        // An unknown balance is not a balance of 0: "余额不足" would be a wrong answer.
        m_errorText = (*wallet)->msg().isEmpty() ? kWalletLoadFailed : (*wallet)->msg();
    } else {
        m_amounts = *amounts;
        m_balance = (*wallet)->data()->balance;
    }
    emit changed();
}

QCoro::QmlTask SubmitPaymentPageModel::pay() { return payTask(); }

QCoro::Task<Outcome> SubmitPaymentPageModel::payTask() {
    if (!m_state || paying() || m_loading || !m_errorText.isEmpty())
        co_return Outcome::none();
    const bool isHardware = hardware();
    const QString refusal = payRefusal(isHardware, m_shipName, m_shipPhone, m_shipAddress, m_balance, m_amounts.totalDue);
    if (!refusal.isEmpty())
        co_return Outcome::say(refusal);

    m_ownPayment = true;
    std::optional<ShippingAddress> shipping;
    if (isHardware)
        shipping = ShippingAddress{m_shipName.trimmed(), m_shipPhone.trimmed(), m_shipAddress.trimmed()};
    // Nothing of this page is read after the request: it may be closed while the payment runs.
    auto request = order_request::run(m_state, order_request::payKey(m_orderNo),
                                      [no = m_orderNo, shipping](CustomerApi &api) { return api.payOrderWithBalance(no, shipping); });
    const auto done = co_await std::move(request);
    co_return order_request::outcome(done, payMessage);
}

bool SubmitPaymentPageModel::paying() const {
    return m_state && m_state->orderRequestRunning(order_request::payKey(m_orderNo));
}

void SubmitPaymentPageModel::goTopup() {
    if (!m_state)
        return;
    m_state->setPendingAccountAction(QStringLiteral("topup"));
    m_state->setHomeTab(HomeTab::Account);
}

} // namespace tavro
