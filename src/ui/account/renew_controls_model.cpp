/*
 * Reads the auto-renew setting and changes it optimistically: toggleTask shows the new value
 * before the request and restores the old one unless the answer is a success. Both coroutines
 * check after the wait that the model still exists.
 */
#include "ui/account/renew_controls_model.h"
#include "api/customer_api.h"
#include "service/async.h"
#include "state/app_state.h"
#include "ui/account/account_page_view.h"
#include "ui/kit/request_guard.h"

namespace tavro {

using namespace account_page;

RenewControlsModel::RenewControlsModel(QObject *parent) : RenewControlsModel(AppState::current(), parent) {}
RenewControlsModel::RenewControlsModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    if (state)
        detached(load());
}

// Needs a non-null m_state; the constructor starts it only when there is one.
QCoro::Task<> RenewControlsModel::load() {
    QPointer self(this);
    const auto result = co_await awaitAnswer(m_state->customerApi().getAutoRenew());
    if (!self || !result)
        co_return;
    // Without a readable value the setting stays as it was; while it is unknown, toggleTask does
    // nothing.
    if (const auto value = autoRenewFrom(*result)) {
        m_autoRenew = value;
        emit changed();
    }
}

QCoro::QmlTask RenewControlsModel::toggle(bool on) { return toggleTask(on); }

QCoro::Task<Outcome> RenewControlsModel::toggleTask(bool on) {
    if (!m_autoRenew || m_busy || !m_state)
        co_return Outcome::none();
    QPointer self(this);
    // Kept in the coroutine for the way back after a failure.
    const std::optional<bool> previous = m_autoRenew;
    m_autoRenew = on;
    m_busy = true;
    emit changed();
    const auto result = co_await awaitAnswer(m_state->customerApi().setAutoRenew(on));
    if (!self)
        co_return Outcome::none();
    m_busy = false;
    if (result && result->ok()) {
        emit changed();
        co_return Outcome::done();
    }
    m_autoRenew = previous;
    emit changed();
    co_return Outcome::say(result ? settingFailureText(*result) : result.noAnswer);
}

} // namespace tavro
