/*
 * Holds the top-up dialog's choice and sends the request for it. The amount is worked out from the
 * preset and the custom text whenever it is needed, so both setters only store and emit changed.
 * submitTask checks the amount, marks itself as submitting, awaits the API and returns an Outcome.
 */
#include "ui/account/topup_dialog_model.h"
#include "api/customer_api.h"
#include "state/app_state.h"
#include "ui/kit/request_guard.h"

namespace tavro {

using namespace account_page;

// Coroutine frames and QStringLiteral's static arrays do not mix on GCC 12: the outcomes are made
// by plain functions.
namespace {
Outcome topupSent(const QString &text) {
    Outcome o = Outcome::closingOnSuccess(true, text);
    o.duration = 5000;
    return o;
}
} // namespace

TopupDialogModel::TopupDialogModel(QObject *parent) : TopupDialogModel(AppState::current(), parent) {}
TopupDialogModel::TopupDialogModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {}

QVariantList TopupDialogModel::presets() const {
    QVariantList out;
    for (int p : kTopupPresets)
        out.append(p);
    return out;
}

void TopupDialogModel::setCustomText(const QString &text) {
    if (text == m_custom)
        return;
    // The preset is left alone and still goes into amount() beside the text.
    m_custom = text;
    emit changed();
}

void TopupDialogModel::choosePreset(int amount) {
    m_preset = amount;
    // Cleared before the signal, so listeners read the new preset with an empty field.
    m_custom.clear();
    emit changed();
}

QCoro::QmlTask TopupDialogModel::submit() { return submitTask(); }

QCoro::Task<Outcome> TopupDialogModel::submitTask() {
    if (m_submitting || !m_state)
        co_return Outcome::none();
    const TopupAmount value = amount();
    const QString refusal = topupRefusal(value);
    // A refused amount returns before the busy state begins, and no request is sent.
    if (!refusal.isEmpty())
        co_return Outcome::say(refusal);
    QPointer self(this);
    m_submitting = true;
    emit changed();
    const auto result = co_await awaitAnswer(m_state->customerApi().topupRequest(value.value));
    if (!self)
        co_return Outcome::none(); // the dialog went away: nothing to show
    m_submitting = false;
    emit changed();
    if (!result)
        co_return Outcome::say(result.noAnswer);
    co_return topupSent(topupResultText(*result));
}

} // namespace tavro
