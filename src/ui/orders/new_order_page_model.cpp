/*
 * Holds the choices of a new order and places it. Changes to tier or term emit `changed`, from
 * which the price and feature texts are read again. The busy state is not kept here: it comes from
 * AppState under the create key, so a page opened while an earlier order is still running shows it
 * as busy too.
 */
#include "ui/orders/new_order_page_model.h"
#include "api/customer_api.h"
#include "ui/orders/order_request.h"
#include "state/app_state.h"

namespace tavro {

using namespace new_order;

NewOrderPageModel::NewOrderPageModel(QObject *parent) : NewOrderPageModel(AppState::current(), parent) {}

NewOrderPageModel::NewOrderPageModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    if (m_state)
        connect(m_state, &AppState::orderRequestsChanged, this, &NewOrderPageModel::submittingChanged);
}

void NewOrderPageModel::setTier(const QString &tier) {
    // Any text other than "flagship" selects the standard tier.
    const Tier t = tier == u"flagship" ? Tier::flagship : Tier::std;
    if (t == m_tier)
        return;
    m_tier = t;
    emit changed();
}

void NewOrderPageModel::setTerm(int term) {
    // Values other than 1 and 2 mean monthly, so 7 gives monthly as well. The numbers must match
    // the order of the Term enumerators, since `term()` casts back to int.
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

// The plan kind already starts as "app", so only a term that really changes is announced.
void NewOrderPageModel::tapPlanCard() {
    m_planKind = QStringLiteral("app");
    if (m_term != Term::monthly) {
        m_term = Term::monthly;
        emit changed();
    }
}

bool NewOrderPageModel::submitting() const { return m_state && m_state->orderRequestRunning(order_request::kCreateKey); }

QCoro::QmlTask NewOrderPageModel::submit() { return submitTask(); }

// Plan and term codes are copied into the request when it is built, so later edits on the page do
// not alter the order being sent.
QCoro::Task<Outcome> NewOrderPageModel::submitTask() {
    // Nothing of this page is read after the request: it may be closed while the order is placed.
    auto request = order_request::run(m_state, order_request::kCreateKey,
                                      [plan = planCode(m_tier), term = termCode(m_term)](CustomerApi &api) {
                                          return api.createOrder(plan, term);
                                      });
    const auto done = co_await std::move(request);
    co_return order_request::outcome(done, submitMessage);
}

} // namespace tavro
