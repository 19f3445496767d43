/*
 * Holds pages, questions and messages as entries that each share a Slot with the coroutine waiting
 * in push, confirm or snack. Ending an entry settles its slot, and the waiter resumes later from
 * the event loop, when the lists are already updated. Pages close from the top, questions are
 * answered from the front, and one snack bar shows at a time while the rest queue; the toast has a
 * place of its own. Change signals tell the drawing side to read the state again.
 */
#include "ui/kit/page_navigator.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include <QJSEngine>

namespace tavro {

ConfirmOptions ConfirmOptions::fromMap(const QVariantMap &map) {
    ConfirmOptions o;
    o.title = map.value(QStringLiteral("title")).toString();
    o.text = map.value(QStringLiteral("text")).toString();
    // A label is replaced only when its key is present, so a map without it keeps the default; a
    // key holding an empty text does replace it.
    if (map.contains(QStringLiteral("no")))
        o.no = map.value(QStringLiteral("no")).toString();
    if (map.contains(QStringLiteral("yes")))
        o.yes = map.value(QStringLiteral("yes")).toString();
    o.destructive = map.value(QStringLiteral("destructive")).toBool();
    return o;
}

QVariantMap ConfirmOptions::toMap() const {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("text"), text},
            {QStringLiteral("no"), no},
            {QStringLiteral("yes"), yes},
            {QStringLiteral("destructive"), destructive}};
}

SnackOptions SnackOptions::fromMap(const QVariantMap &map) {
    SnackOptions o;
    bool ok = false;
    const int duration = map.value(QStringLiteral("duration")).toInt(&ok);
    // A missing, unreadable or non-positive duration keeps the default: 2500 is taken, 0 and -1
    // are not.
    if (ok && duration > 0)
        o.duration = duration;
    o.action = map.value(QStringLiteral("action")).toString();
    o.top = map.value(QStringLiteral("top")).toBool();
    return o;
}

PageNavigator::PageNavigator(QObject *parent) : QObject(parent) {
    m_snackTimer.setSingleShot(true);
    m_toastTimer.setSingleShot(true);
    connect(&m_snackTimer, &QTimer::timeout, this, [this] { endSnack(false); });
    connect(&m_toastTimer, &QTimer::timeout, this, [this] { endToast(); });
}

PageNavigator *PageNavigator::instance() {
    static PageNavigator *nav = new PageNavigator(); // lives for the process, like the window
    return nav;
}

PageNavigator *PageNavigator::create(QQmlEngine *, QJSEngine *engine) {
    PageNavigator *nav = instance();
    // Without this the engine would own the singleton and could delete it while instance() still
    // hands out the pointer.
    engine->setObjectOwnership(nav, QJSEngine::CppOwnership);
    // Signing out discards the stack, whoever signs out.
    if (AppState *state = AppState::current()) {
        AuthController *auth = state->authController();
        connect(auth, &AuthController::stateChanged, nav, [nav, auth] {
            if (!auth->loading() && !auth->loggedIn())
                nav->discard();
        });
    }
    return nav;
}

// The first value wins: a null or already settled slot is left alone, so a waiter is resumed at
// most once. With no waiter yet the value stays in the slot, and await_ready then lets the
// coroutine pass without suspending.
void nav_detail::settle(const std::shared_ptr<Slot> &slot, QVariant value) {
    if (!slot || slot->value)
        return;
    slot->value = std::move(value);
    // The waiter goes on after the step that settled it has finished (the navigator lives for the
    // process, so the hop always happens).
    if (auto h = std::exchange(slot->waiter, {}))
        QTimer::singleShot(0, PageNavigator::instance(), [h] { h.resume(); });
}

// ---- page stack

QCoro::Task<QVariant> PageNavigator::push(QString page, QVariantMap props) {
    // A QCoro task starts at once, so everything up to the co_await has happened by the time the
    // caller gets the task.
    dropMessages();
    auto slot = std::make_shared<nav_detail::Slot>();
    const int id = m_nextId++;
    // The entry goes in before the signals, so depth() and pages() already count it in their
    // handlers. The id tells apart two openings of the same path.
    m_pages.push_back(Page{id, page, slot});
    emit depthChanged();
    emit pageOpened(id, page, props);
    co_return co_await nav_detail::SlotAwaiter{slot};
}

QCoro::QmlTask PageNavigator::push(const QString &page, const QJSValue &props) {
    return push(page, props.isObject() ? props.toVariant().toMap() : QVariantMap());
}

// The caller makes sure the stack is not empty, since back() on an empty vector is undefined. No
// signal is sent here, which lets popToRoot close several pages and announce them once.
void PageNavigator::closeTop(const QVariant &result) {
    Page top = std::move(m_pages.back());
    m_pages.pop_back();
    resolve(top.slot, result);
}

void PageNavigator::pop(const QVariant &result) {
    if (m_pages.empty())
        return;
    closeTop(result);
    // Carries the depth that is left: popping one of three pages sends 2.
    emit pagesClosed(depth());
    emit depthChanged();
}

void PageNavigator::popToRoot() {
    if (m_pages.empty())
        return;
    while (!m_pages.empty())
        closeTop(QVariant());
    emit pagesClosed(0);
    emit depthChanged();
}

QStringList PageNavigator::pages() const {
    QStringList out;
    for (const Page &p : m_pages)
        out << p.page;
    return out;
}

void PageNavigator::discard() {
    popToRoot();
    dropMessages();
    if (m_questions.empty())
        return;
    std::deque<Question> open;
    // The queue is emptied before the answers go out, so confirmOpen() is false by the time
    // confirmChanged is emitted.
    open.swap(m_questions);
    for (Question &q : open)
        resolve(q.slot, false);
    emit confirmChanged();
}

// ---- confirmation dialog

QCoro::Task<bool> PageNavigator::confirm(ConfirmOptions options) {
    auto slot = std::make_shared<nav_detail::Slot>();
    m_questions.push_back(Question{std::move(options), slot});
    // Only the first question changes what the dialog shows; a later one is announced by
    // answerConfirm when it reaches the front.
    if (m_questions.size() == 1)
        emit confirmChanged();
    const QVariant answer = co_await nav_detail::SlotAwaiter{slot};
    co_return answer.toBool();
}

QCoro::QmlTask PageNavigator::confirm(const QJSValue &options) {
    return confirm(ConfirmOptions::fromMap(options.toVariant().toMap()));
}

void PageNavigator::answerConfirm(bool yes) {
    if (m_questions.empty())
        return;
    Question q = std::move(m_questions.front());
    m_questions.pop_front();
    resolve(q.slot, yes);
    emit confirmChanged();
}

QVariantMap PageNavigator::confirmOptionsMap() const {
    return m_questions.empty() ? QVariantMap() : m_questions.front().options.toMap();
}

// ---- snack bars

QCoro::Task<bool> PageNavigator::snack(QString text, SnackOptions options) {
    auto slot = std::make_shared<nav_detail::Slot>();
    // An empty text answers false at once and leaves the messages on show or waiting untouched.
    if (text.isEmpty()) {
        co_return false;
    }
    if (options.duration <= 0)
        options.duration = SnackOptions::kDefaultDuration;
    if (options.top) {
        // The toast replaces the one on show; it carries no action.
        if (m_toast)
            resolve(m_toast->slot, false);
        m_toast = Message{std::move(text), options, slot};
        // Starting a running timer restarts it, so the new toast gets its full time rather than
        // the rest of the old one's.
        m_toastTimer.start(options.duration);
        emit toastChanged();
    } else {
        // A plain message still waiting is stale once a newer one comes: a status toggled many
        // times shows its latest word, not minutes of old ones. Messages with an action wait on.
        std::deque<Message> stale;
        if (options.action.isEmpty()) {
            std::deque<Message> waiting;
            // With plain A, action B and plain C waiting, a new plain D makes A and C stale and
            // leaves B, D in the queue. The bar on show is not touched.
            waiting.swap(m_snackQueue);
            for (Message &m : waiting)
                (m.options.action.isEmpty() ? stale : m_snackQueue).push_back(std::move(m));
        }
        m_snackQueue.push_back(Message{std::move(text), options, slot});
        if (!m_snack)
            nextSnack();
        for (Message &m : stale)
            resolve(m.slot, false);
    }
    const QVariant acted = co_await nav_detail::SlotAwaiter{slot};
    co_return acted.toBool();
}

QCoro::QmlTask PageNavigator::snack(const QString &text, const QJSValue &options) {
    return snack(text, options.isObject() ? SnackOptions::fromMap(options.toVariant().toMap()) : SnackOptions());
}

void PageNavigator::showSnack(const QString &text, SnackOptions options) {
    // The task runs on its own; nobody waits for the answer.
    [[maybe_unused]] auto task = snack(text, std::move(options));
}

// 0 means no time limit, for a bar with an action, or that no bar is on show.
int PageNavigator::snackDuration() const {
    if (!m_snack)
        return 0;
    return m_snack->options.action.isEmpty() ? m_snack->options.duration : 0;
}

void PageNavigator::nextSnack() {
    if (m_snackQueue.empty()) {
        if (m_snack) {
            m_snack.reset();
            emit snackChanged();
        }
        return;
    }
    m_snack = std::move(m_snackQueue.front());
    m_snackQueue.pop_front();
    if (m_snack->options.action.isEmpty())
        m_snackTimer.start(m_snack->options.duration);
    else
        m_snackTimer.stop();
    emit snackChanged();
}

void PageNavigator::endSnack(bool acted) {
    if (!m_snack)
        return;
    m_snackTimer.stop();
    // The slot is copied out first because reset() destroys the message that holds it.
    const auto slot = m_snack->slot;
    m_snack.reset();
    resolve(slot, acted);
    nextSnack();
    // nextSnack signals when it shows another message, but stays silent on an empty queue because
    // m_snack is already reset; the end of the last bar is announced here.
    if (!m_snack)
        emit snackChanged();
}

void PageNavigator::dropMessages() {
    std::deque<Message> queued;
    // The queue is emptied before the current bar goes, so no waiting message can take its place.
    queued.swap(m_snackQueue);
    for (Message &m : queued)
        resolve(m.slot, false);
    if (m_snack) {
        m_snackTimer.stop();
        const auto slot = m_snack->slot;
        m_snack.reset();
        resolve(slot, false);
        emit snackChanged();
    }
    endToast();
}

void PageNavigator::snackActed() { endSnack(true); }
void PageNavigator::snackDismissed() { endSnack(false); }
void PageNavigator::toastDismissed() { endToast(); }

void PageNavigator::endToast() {
    if (!m_toast)
        return;
    m_toastTimer.stop();
    const auto slot = m_toast->slot;
    m_toast.reset();
    resolve(slot, false);
    emit toastChanged();
}

// ---- Escape

void PageNavigator::holdEscape(QObject *popup) {
    if (!popup)
        return;
    // Holding twice counts once, so a single release is enough.
    for (const auto &p : m_escapeHolders)
        if (p == popup)
            return;
    const bool was = escapeHeld();
    m_escapeHolders.emplace_back(popup);
    // A popup destroyed without releasing would otherwise hold Escape for good.
    connect(popup, &QObject::destroyed, this, [this, popup] { releaseEscape(popup); });
    if (!was)
        emit escapeHeldChanged();
}

void PageNavigator::releaseEscape(QObject *popup) {
    const bool was = escapeHeld();
    // A QPointer already reads null when destroyed is emitted, so null entries are removed too;
    // popup itself is only compared, never dereferenced. The signal follows only when the last
    // holder goes: with two open, the first release changes nothing.
    std::erase_if(m_escapeHolders, [popup](const QPointer<QObject> &p) { return p.isNull() || p.data() == popup; });
    if (was != escapeHeld())
        emit escapeHeldChanged();
}

} // namespace tavro
