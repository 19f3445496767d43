/*
 * Presents the customer's orders, which live in AppState, and runs the activation. The page copies
 * no list: its getters read the shared fetched value, whose change signal is passed on as
 * `changed`. Without a state the getters give empty or false results and the actions do nothing.
 */
#include "ui/orders/orders_page_model.h"
#include "api/customer_api.h"
#include "ui/kit/request_guard.h"
#include "state/app_state.h"

namespace tavro {

using namespace orders_page;

OrdersPageModel::OrdersPageModel(QObject *parent) : OrdersPageModel(AppState::current(), parent) {}

OrdersPageModel::OrdersPageModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    if (!state)
        return;
    connect(&state->orders(), &FetchedValueBase::changed, this, &OrdersPageModel::changed);
    // Paired with `unwatch` in the destructor; an unbalanced call would leave the watch out of
    // step with the page's life.
    state->orders().watch();
}

OrdersPageModel::~OrdersPageModel() {
    // The state may be destroyed before the page, so the weak pointer is checked first.
    if (m_state)
        m_state->orders().unwatch();
}

bool OrdersPageModel::loading() const { return m_state && m_state->orders().loading(); }

QString OrdersPageModel::errorText() const { return m_state ? m_state->orders().errorText() : QString(); }

bool OrdersPageModel::empty() const {
    // True only once a list has been fetched and has no orders, so a list still to arrive is not
    // reported as empty.
    return m_state && m_state->orders().hasValue() && m_state->orders().value()->empty();
}

std::vector<OrderCard> OrdersPageModel::held() const {
    // An error hides the orders even if a value is still held, so tiles and the activation button
    // disappear together.
    if (!m_state || m_state->orders().hasError() || !m_state->orders().value())
        return {};
    return *m_state->orders().value();
}

QVariantList OrdersPageModel::tiles() const {
    QVariantList out;
    for (const OrderCard &o : held())
        out.append(QVariantMap{{QStringLiteral("orderNo"), o.orderNo},
                               {QStringLiteral("tier"), o.tier},
                               {QStringLiteral("title"), tileTitle(o)},
                               {QStringLiteral("subtitle"), tileSubtitle(o)},
                               {QStringLiteral("statusLabel"), o.statusLabel()},
                               {QStringLiteral("chipTone"), QVariant::fromValue(chipTone(o.status))},
                               {QStringLiteral("payShown"), payShown(o.status)}});
    return out;
}

bool OrdersPageModel::activationShown() const { return orders_page::activationShown(held()); }

void OrdersPageModel::setActivating(bool on) {
    if (on == m_activating)
        return;
    m_activating = on;
    emit activatingChanged();
}

QCoro::QmlTask OrdersPageModel::activate() { return activateTask(); }

QCoro::Task<Outcome> OrdersPageModel::activateTask() {
    // One activation at a time: repeated taps while it runs send nothing.
    if (!m_state || m_activating)
        co_return Outcome::none();
    QPointer self(this);
    // Page and state can each go away during the wait, so both are watched weakly and checked
    // separately.
    QPointer<AppState> state = m_state;
    BusyScope busy(this, [this](bool on) { setActivating(on); });
    auto activating = awaitAnswer(state->customerApi().activate(), QStringLiteral("orders"));
    const auto result = co_await std::move(activating);
    // With the page gone there is nobody to show a message to, and no refresh is asked for here.
    if (!self)
        co_return Outcome::none();
    busy.release();
    if (!result)
        co_return Outcome::say(result.noAnswer);
    // Only a successful activation has the state refreshed; a refusal just yields its message.
    if (result->ok() && state)
        state->refresh(AppState::Refresh::OrderActivated);
    co_return Outcome::say(activateMessage(result->ok(), result->msg()), result->ok());
}

void OrdersPageModel::refresh() {
    if (m_state)
        m_state->refresh(AppState::Refresh::OrdersRefresh);
}

void OrdersPageModel::newOrderClosed() {
    if (m_state)
        m_state->refresh(AppState::Refresh::NewOrderClosed);
}

void OrdersPageModel::paymentClosed() {
    // Closed by any means, the list is fetched again: a payment may have gone through meanwhile.
    if (m_state)
        m_state->refresh(AppState::Refresh::OrderPaid);
}

} // namespace tavro
