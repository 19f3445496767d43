#include "new_order_page_model.h"
#include "api/customer_api.h"
#include "state/app_state.h"

namespace tavro {

using namespace new_order;

NewOrderPageModel::NewOrderPageModel(QObject *parent) : NewOrderPageModel(AppState::current(), parent) {}

NewOrderPageModel::NewOrderPageModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {}

void NewOrderPageModel::setTier(const QString &tier) {
    const Tier t = tier == u"flagship" ? Tier::flagship : Tier::std;
    if (t == m_tier)
        return;
    m_tier = t;
    emit changed();
}

void NewOrderPageModel::setTerm(int term) {
    const Term t = term == 1 ? Term::quarterly : term == 2 ? Term::annual : Term::monthly;
    if (t == m_term)
        return;
    m_term = t;
    emit changed();
}

QStringList NewOrderPageModel::termLabels() const {
    return {termLabel(Term::monthly), termLabel(Term::quarterly), termLabel(Term::annual)};
}

QVariantList NewOrderPageModel::tierTiles() const {
    QVariantList out;
    for (const auto &[key, t] : {std::pair{QStringLiteral("std"), Tier::std}, std::pair{QStringLiteral("flagship"), Tier::flagship}})
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("label"), tileLabel(t)},
                               {QStringLiteral("devices"), tileDevices(t)},
                               {QStringLiteral("price"), new_order::priceLine(t)}});
    return out;
}

void NewOrderPageModel::tapPlanCard() {
    m_planKind = QStringLiteral("app");
    if (m_term != Term::monthly) {
        m_term = Term::monthly;
        emit changed();
    }
}

void NewOrderPageModel::setSubmitting(bool on) {
    if (on == m_submitting)
        return;
    m_submitting = on;
    emit submittingChanged();
}

QCoro::QmlTask NewOrderPageModel::submit() { return submitTask(); }

QCoro::Task<QVariantMap> NewOrderPageModel::submitTask() {
    auto answer = [](const QString &text, bool ok) {
        return QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("ok"), ok}};
    };
    if (!m_state || m_submitting)
        co_return answer({}, false);
    QPointer self(this);
    setSubmitting(true);
    Result<JsonObject> result;
    bool answered = true;
    try {
        result = co_await m_state->customerApi().createOrder(planCode(m_tier), termCode(m_term));
    } catch (...) { // any failure, not only a missing answer, ends the busy state
        answered = false;
    }
    if (!self)
        co_return answer({}, false);
    setSubmitting(false);
    if (!answered)
        co_return answer(orders_page::kNoAnswerText, false);
    co_return answer(submitMessage(result.ok(), result.msg()), result.ok());
}

} // namespace tavro
