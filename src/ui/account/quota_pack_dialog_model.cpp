/*
 * Gives QML the quota packs as maps and carries out a purchase. buy hands over to buyTask, which
 * stores the pack's code, awaits the API, clears the code and turns the answer into an Outcome.
 */
#include "ui/account/quota_pack_dialog_model.h"
#include "api/customer_api.h"
#include "state/app_state.h"
#include "ui/account/account_page_view.h"
#include "ui/kit/request_guard.h"

namespace tavro {

using namespace account_page;

QuotaPackDialogModel::QuotaPackDialogModel(QObject *parent) : QuotaPackDialogModel(AppState::current(), parent) {}
QuotaPackDialogModel::QuotaPackDialogModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {}

QVariantList QuotaPackDialogModel::packs() const {
    QVariantList out;
    for (const QuotaPack &p : kQuotaPacks)
        out.append(QVariantMap{{QStringLiteral("code"), p.code},
                               {QStringLiteral("label"), p.label},
                               {QStringLiteral("price"), QStringLiteral("¥") + QString::number(p.price)}});
    return out;
}

QCoro::QmlTask QuotaPackDialogModel::buy(const QString &code) { return buyTask(code); }

QCoro::Task<Outcome> QuotaPackDialogModel::buyTask(QString code) {
    if (busy() || !m_state)
        co_return Outcome::none();
    // The model can be destroyed during the wait, so self is tested before any member is touched.
    QPointer self(this);
    // busy() is derived from this code, so a second purchase is turned away until it is cleared.
    m_buying = code;
    emit changed();
    const auto result = co_await awaitAnswer(m_state->customerApi().addQuotaPack(code));
    if (!self)
        co_return Outcome::none();
    m_buying.clear();
    emit changed();
    if (!result)
        co_return Outcome::say(result.noAnswer);
    Outcome o = packOutcome(*result);
    // The state may also have gone during the wait.
    if (o.ok && m_state)
        m_state->refresh(AppState::Refresh::QuotaPackBought);
    co_return o;
}

} // namespace tavro
