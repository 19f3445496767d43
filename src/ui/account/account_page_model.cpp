/*
 * Connects the account screen to the application state and turns each change there into a freshly
 * computed view. The constructor registers as a watcher of five fetched values and subscribes to
 * their changes; refresh() then collects the inputs, computes the view, rebuilds the QML lists and
 * emits one signal. The retry and reload methods only ask the state to fetch, and the results come
 * back through those same subscriptions. Without a state the model keeps its default view and its
 * actions do nothing.
 */
#include "ui/account/account_page_model.h"
#include "service/clock.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/conn_status_controller.h"
#include <QTimer>

namespace tavro {

using namespace account_page;

AccountPageModel::AccountPageModel(QObject *parent) : AccountPageModel(AppState::current(), parent) {}

AccountPageModel::AccountPageModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    if (!state)
        return;
    m_watching = true;
    // The casts give values of different types one common pointer type, which the braced list
    // needs. The destructor must name the same five, since each watch() is paired with an
    // unwatch().
    for (FetchedValueBase *v : {static_cast<FetchedValueBase *>(&state->me()), static_cast<FetchedValueBase *>(&state->wallet()),
                                static_cast<FetchedValueBase *>(&state->quota()),
                                static_cast<FetchedValueBase *>(&state->quotaHistory()),
                                static_cast<FetchedValueBase *>(&state->myDevice())}) {
        v->watch();
        connect(v, &FetchedValueBase::changed, this, &AccountPageModel::refresh);
    }
    connect(state->connStatus(), &ConnStatusController::statusChanged, this, &AccountPageModel::refresh);
    connect(state, &AppState::accountEnterTickChanged, this, &AccountPageModel::enterTickChanged);
    connect(state, &AppState::pendingAccountActionChanged, this, &AccountPageModel::onPendingAction);
    // Data fetched before this screen existed emits no new change, so the first view is built by
    // hand.
    refresh();
    onPendingAction(); // a request made before the screen was built
}

AccountPageModel::~AccountPageModel() {
    // The QPointer is null if the state died first; its values are gone then and must not be
    // touched.
    if (m_state && m_watching)
        for (FetchedValueBase *v : {static_cast<FetchedValueBase *>(&m_state->me()), static_cast<FetchedValueBase *>(&m_state->wallet()),
                                    static_cast<FetchedValueBase *>(&m_state->quota()),
                                    static_cast<FetchedValueBase *>(&m_state->quotaHistory()),
                                    static_cast<FetchedValueBase *>(&m_state->myDevice())})
            v->unwatch();
}

int AccountPageModel::enterTick() const { return m_state ? m_state->accountEnterTick() : 0; }

// Uses the state without a test, so refresh() checks it before calling.
Inputs AccountPageModel::readState() const {
    AppState *state = m_state;
    Inputs in;
    in.quota = state->quota().value();
    in.quotaFailed = state->quota().hasError();
    in.me = state->me().value();
    in.meFailed = state->me().hasError();
    in.wallet = state->wallet().value();
    in.walletFailed = state->wallet().hasError();
    in.history = state->quotaHistory().value();
    in.device = state->myDevice().value();
    // Without an exit identity the network label keeps its default.
    if (const auto identity = state->connectionService().egressIdentity())
        in.networkLabel = identity->networkLabel;
    in.status = state->connStatus()->status();
    in.now = Clock::nowDateTime();
    return in;
}

void AccountPageModel::refresh() {
    if (!m_state)
        return;
    // Both lists are cleared and refilled before changed() goes out, so QML never reads rows from
    // an older view next to new figures.
    m_view = compute(readState());
    m_chartSeries.clear();
    for (const TrafficDay &d : m_view.chartSeries)
        m_chartSeries.append(QVariantMap{{QStringLiteral("day"), d.day}, {QStringLiteral("usedMb"), d.usedMb}});
    m_txnRows.clear();
    for (const TxnView &r : m_view.txnRows)
        m_txnRows.append(QVariantMap{{QStringLiteral("typeLabel"), r.typeLabel},
                                     {QStringLiteral("description"), r.description},
                                     {QStringLiteral("amountText"), r.amountText},
                                     {QStringLiteral("isCredit"), r.isCredit},
                                     {QStringLiteral("createdAt"), r.createdAt}});
    emit changed();
}

void AccountPageModel::refreshData() {
    if (m_state)
        m_state->refresh(AppState::Refresh::AccountRefresh);
}
void AccountPageModel::retryService() {
    if (m_state)
        m_state->refresh(AppState::Refresh::ServiceStatusRetry);
}
void AccountPageModel::retryMe() {
    if (m_state)
        m_state->refresh(AppState::Refresh::AccountCustomerRetry);
}
void AccountPageModel::retryWallet() {
    if (m_state)
        m_state->refresh(AppState::Refresh::AccountWalletRetry);
}

void AccountPageModel::logout() {
    if (m_state)
        m_state->authController()->signOut();
}

// Runs on the state's signal and once from the constructor. The action is cleared before it is
// handled; should clearing it signal a change, the nested call finds an empty action and returns.
void AccountPageModel::onPendingAction() {
    if (!m_state)
        return;
    const QString action = m_state->pendingAccountAction();
    if (action.isEmpty())
        return;
    m_state->setPendingAccountAction(QString()); // taken at once, acted on once
    const QString kind = pendingDialog(action);
    // An action with no matching dialog is used up without effect.
    if (kind.isEmpty())
        return;
    // After the current frame, and only while this screen still exists.
    QTimer::singleShot(0, this, [this, kind] { emit openDialog(kind); });
}

} // namespace tavro
