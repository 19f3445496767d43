/*
 * Keeps the connection screen's values in step with the AppState. Signals and two timers lead to
 * refresh(), which takes a snapshot through readState() and hands it to rebuild(); traffic ticks
 * pass through trafficTick() first, which holds them back while the page is hidden. rebuild()
 * computes a new View, compares it with the last one and signals only the part that differs.
 * Without a state container the model computes again from the inputs it already holds.
 */
#include "ui/connection/connection_page_model.h"
#include "service/clock.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/conn_status_controller.h"
#include "state/notif_center.h"
#include <algorithm>
#include <QClipboard>
#include <QGuiApplication>
#include <utility>

namespace tavro {

using namespace connection_page;

namespace {
bool sameFigures(const View &a, const View &b) {
    return a.down == b.down && a.up == b.up && a.session == b.session;
}
// Overwrites the figures in its own copy of a with those of b, so a difference that remains lies
// outside them. A figure added to sameFigures() must be added here too, or each tick that moves it
// would also emit changed().
bool sameApartFromFigures(View a, View b) {
    a.down = b.down;
    a.up = b.up;
    a.session = b.session;
    return a == b;
}
} // namespace

ConnectionPageModel::ConnectionPageModel(QObject *parent) : ConnectionPageModel(AppState::current(), parent) {}

ConnectionPageModel::ConnectionPageModel(AppState *state, QObject *parent) : QObject(parent) {
    // The timers are set up before attach(), whose first refresh may already start them.
    m_rehealExpiry.setSingleShot(true);
    connect(&m_rehealExpiry, &QTimer::timeout, this, &ConnectionPageModel::refresh);
    m_connectingPoll.setInterval(500);
    connect(&m_connectingPoll, &QTimer::timeout, this, &ConnectionPageModel::refresh);
    attach(state);
}

// Gives back what attach() took; m_state is null here if the container was destroyed first.
ConnectionPageModel::~ConnectionPageModel() {
    if (m_state && m_watching) {
        m_state->myDevice().unwatch();
        m_state->connectionService().setTrafficWatched(false);
    }
}

void ConnectionPageModel::attach(AppState *state) {
    m_state = state;
    if (!state) {
        rebuild(m_inputs);
        return;
    }
    // The current device's line number and assignment time are watched for the page's life.
    state->myDevice().watch();
    m_watching = true;
    connect(state->connStatus(), &ConnStatusController::statusChanged, this, &ConnectionPageModel::refresh);
    connect(state, &AppState::trafficChanged, this, &ConnectionPageModel::trafficTick);
    connect(state, &AppState::availableUpdateChanged, this, &ConnectionPageModel::refresh);
    connect(&state->connectionService(), &ConnectionService::lockedOutChanged, this, &ConnectionPageModel::refresh);
    connect(state->notifCenter(), &NotifCenter::unreadChanged, this, &ConnectionPageModel::refresh);
    connect(&state->myDevice(), &FetchedValueBase::changed, this, &ConnectionPageModel::refresh);
    state->traffic(); // subscribes the container to the traffic stream
    state->connectionService().setTrafficWatched(m_shown);
    // The signals connected above tell of later changes only, so the first values are fetched
    // here.
    refresh();
}

// Uses m_state unchecked: refresh() calls it only when there is one.
Inputs ConnectionPageModel::readState() const {
    Inputs in;
    AppState *state = m_state;
    ConnectionService &service = state->connectionService();
    in.status = state->connStatus()->status();
    in.coreStarting = service.isCoreStarting();
    in.exitIp = service.exitIp();
    in.lastError = service.lastError();
    in.identity = service.egressIdentity();
    in.verdict = service.egressVerdict();
    in.lastRehealAt = service.lastRehealAt();
    in.traffic = state->traffic();
    in.device = state->myDevice().value();
    in.unread = state->notifCenter()->unread();
    in.updateAvailable = state->hasAvailableUpdate();
    in.lockedOut = service.lockedOut();
    in.now = Clock::nowUtc(); // ages only (stable days, the re-heal notice): every second, no zone lookup
    return in;
}

// A tick while hidden is only remembered. The other signals go straight to refresh() and still
// rebuild a hidden page.
void ConnectionPageModel::trafficTick() {
    if (!m_shown) {
        m_trafficStale = true;
        return;
    }
    refresh();
}

void ConnectionPageModel::setShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    // Figures nobody sees are not fetched: the poll pauses while the page is hidden.
    if (m_state)
        m_state->connectionService().setTrafficWatched(m_shown);
    // The flag is cleared only when the page is shown, so hiding it loses no missed tick; many
    // missed ticks cost one refresh.
    if (m_shown && std::exchange(m_trafficStale, false))
        refresh();
}

void ConnectionPageModel::refresh() {
    if (m_state)
        rebuild(readState());
    else
        rebuild(m_inputs);
}

// With the state dropped, a later refresh() computes from these inputs again instead of
// overwriting them.
void ConnectionPageModel::setInputs(Inputs inputs) {
    m_state = nullptr;
    rebuild(std::move(inputs));
}

void ConnectionPageModel::rebuild(Inputs inputs) {
    if (inputs.now.isNull())
        inputs.now = Clock::nowUtc();
    // The status property is read from the inputs, not from the View, so it needs its own
    // comparison, and the old value must be taken before the inputs are replaced.
    const ConnStatus statusBefore = m_inputs.status;
    m_inputs = std::move(inputs);
    View view = compute(m_inputs);
    // A tick usually moves the figures only; what did not change is neither signalled nor redrawn.
    const bool same = sameApartFromFigures(view, m_view) && m_inputs.status == statusBefore;
    const bool sameFigs = sameFigures(view, m_view);
    m_view = std::move(view);

    // Take the re-heal notice down when its 8 s are over, even without another rebuild.
    if (m_view.rehealNotice && m_inputs.lastRehealAt) {
        // A heal 3 s ago leaves 5000 ms, so the timer is set to 5050; the extra 50 ms carry it
        // past the limit in rehealNoticeShown(). Should it fire early, the rebuild finds the
        // notice still up and sets it again.
        const qint64 left = m_inputs.now.msecsTo(m_inputs.lastRehealAt->addSecs(8));
        m_rehealExpiry.start(int(std::clamp<qint64>(left, 0, 8000) + 50));
    }
    if (m_state && m_inputs.status == ConnStatus::connecting) {
        // Not restarted when already running: frequent rebuilds would keep putting off the next
        // tick.
        if (!m_connectingPoll.isActive())
            m_connectingPoll.start();
    } else {
        m_connectingPoll.stop();
    }
    if (!same)
        emit changed();
    if (!sameFigs)
        emit figuresChanged();
}

QCoro::QmlTask ConnectionPageModel::toggle() { return toggleTask(); }

QCoro::QmlTask ConnectionPageModel::unlock() {
    // The pointers are parameters, not captures: a coroutine keeps its parameters in its frame,
    // while captures would vanish with the temporary lambda at the first suspension.
    return [](QPointer<ConnectionPageModel> self, QPointer<AppState> state) -> QCoro::Task<> {
        if (!state)
            co_return;
        co_await state->connectionService().unlockGuard();
        if (self)
            self->refresh();
    }(this, m_state);
}

QCoro::Task<Outcome> ConnectionPageModel::toggleTask() {
    QPointer self(this);
    // Chosen before the wait; a status change during it does not alter the action under way.
    const ToggleAction action = toggleActionFor(m_inputs.status);
    if (action == ToggleAction::none || !m_state)
        co_return Outcome::none();
    ConnStatusController *controller = m_state->connStatus();
    QString text;
    if (action == ToggleAction::disconnect) {
        text = co_await controller->disconnect();
    } else {
        text = co_await controller->connect();
    }
    // A page that went away meanwhile shows nothing.
    co_return self ? Outcome::say(text) : Outcome::none();
}

Outcome ConnectionPageModel::copyExitIp() {
    // With no address shown the clipboard keeps what it had.
    if (m_view.exitIp.isEmpty())
        return Outcome::none();
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_view.exitIp);
    return Outcome::say(QStringLiteral("已复制"), true);
}

void ConnectionPageModel::logout() {
    if (m_state)
        m_state->authController()->signOut();
}

} // namespace tavro
