/*
 * Feeds the notifications screen with cards, taps and read marks. The list shown is put together
 * on demand from the fetched items plus, when AppState knows of an available update, one local
 * card in front. Loads replace the fetched items only when they succeed and are still the latest
 * one started. Marking read goes to the server first, then the notification poller in AppState is
 * run at once so that the badge follows. Requests outlive taps and possibly the screen, hence the
 * QPointer checks after each wait.
 */
#include "ui/messages/notifications_page_model.h"
#include "api/customer_api.h"
#include "ui/kit/request_guard.h"
#include "model/notifications.h"
#include "model/utf8.h"
#include "service/async.h"
#include "service/clock.h"
#include "state/app_state.h"

namespace tavro {

namespace {

// Marks a tapped card read. The screen is already closed, so this outlives it: on success the
// poller runs at once and the bell's badge follows without waiting for its next round.
QCoro::Task<> markReadAfterTap(QPointer<AppState> state, QString id) {
    // Both parameters are taken by value because the coroutine's frame must own them after the
    // caller has returned.
    if (!state)
        co_return;
    // No answer: the next regular poll brings the badge up to date.
    auto marking = awaitAnswer(state->customerApi().notificationRead(id), QStringLiteral("notifications"));
    const auto result = co_await std::move(marking);
    if (state && result && result->ok())
        state->notifCenter()->tick();
}
} // namespace

NotificationsPageModel::NotificationsPageModel(QObject *parent) : NotificationsPageModel(AppState::current(), true, parent) {}

NotificationsPageModel::NotificationsPageModel(AppState *state, bool loadNow, QObject *parent)
    : QObject(parent), m_state(state) {
    // The local update card depends on this value, so a change to it changes the list without any
    // load.
    if (m_state)
        connect(m_state.data(), &AppState::availableUpdateChanged, this, &NotificationsPageModel::changed);
    if (loadNow)
        load();
}

// With an update available, index 0 is the local card and index 1 is m_items[0]. cards() and tap()
// both go through here, which keeps a tapped row and its item in step.
std::vector<notifications_page::Item> NotificationsPageModel::displayed() const {
    std::vector<notifications_page::Item> out;
    if (m_state && m_state->availableUpdate())
        out.push_back(notifications_page::localUpdateItem(*m_state->availableUpdate(), Clock::nowDateTime()));
    out.insert(out.end(), m_items.begin(), m_items.end());
    return out;
}

QVariantList NotificationsPageModel::cards() const {
    QVariantList out;
    // Read once so that all cards measure their age from the same moment.
    const QDateTime now = Clock::nowDateTime();
    for (const auto &item : displayed()) {
        const auto style = notifications_page::kindStyle(item.kind);
        out << QVariantMap{{QStringLiteral("id"), item.id},
                           {QStringLiteral("kind"), item.kind},
                           {QStringLiteral("title"), item.title},
                           {QStringLiteral("body"), item.body},
                           {QStringLiteral("unread"), item.unread},
                           {QStringLiteral("local"), item.local},
                           {QStringLiteral("icon"), style.icon},
                           {QStringLiteral("tone"), QVariant::fromValue(style.tone)},
                           {QStringLiteral("time"), notifications_page::timeText(item.at, now)}};
    }
    return out;
}

void NotificationsPageModel::load() { detached(loadTask()); }

QCoro::Task<> NotificationsPageModel::loadTask() {
    if (!m_state)
        co_return;
    QPointer self(this);
    // Numbers the loads so that a late answer can be recognised: if load 1 answers after load 2
    // has begun, 1 no longer equals 2 and its result is dropped, leaving m_loading to load 2.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_error.clear();
    emit changed();
    QString error;
    std::vector<notifications_page::Item> items;
    int unread = 0;
    // This screen's no-answer text is its own load failure.
    auto loading = awaitAnswer(m_state->customerApi().notifications(), QStringLiteral("notifications"));
    const auto result = co_await std::move(loading);
    // No answer, a refusal and an answer without data all count as a failed load.
    if (!result || !result->ok() || !result->hasData()) {
        error = notifications_page::loadErrorText(result ? result->msg() : QString());
    } else {
        items = notifications_page::itemsOf(notifications::readNotifications(*result->data()));
        unread = notifications::unreadCount(*result->data());
    }
    // self is tested first, since m_loadGeneration must not be read once the model is gone.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    m_error = error;
    // A failed reload keeps the earlier cards and unread count beside the error.
    if (error.isEmpty()) {
        m_items = std::move(items);
        m_unread = unread;
    }
    emit changed();
}

Outcome NotificationsPageModel::tap(int index) {
    const auto list = displayed();
    // The list may have shrunk since the row was drawn, for instance when the update card went
    // away, so a stale index does nothing.
    if (index < 0 || index >= int(list.size()) || !m_state)
        return Outcome::none();
    const notifications_page::TapAction action = notifications_page::tapAction(list[std::size_t(index)]);
    if (action.startUpdate) {
        emit updateRequested();
        return Outcome::none();
    }
    // Runs detached, as the tap's outcome must not wait for the server.
    if (!action.markRead.isEmpty())
        detached(markReadAfterTap(m_state, action.markRead));
    // Set before the tab changes, so whatever reacts to the switch already finds the action.
    m_state->setPendingAccountAction(action.pendingAccountAction);
    if (action.toAccountTab)
        m_state->setHomeTab(HomeTab::Account);
    Outcome outcome = Outcome::done();
    outcome.close = action.close;
    return outcome;
}

// "all" travels in the place of a single notification's id.
QCoro::QmlTask NotificationsPageModel::markAllRead() { return markReadTask(QStringLiteral("all")); }

QCoro::Task<Outcome> NotificationsPageModel::markReadTask(QString id) {
    if (!m_state)
        co_return Outcome::none();
    QPointer self(this);
    QPointer<AppState> state = m_state;
    auto marking = awaitAnswer(state->customerApi().notificationRead(id), utf8("notifications"));
    const auto result = co_await std::move(marking);
    if (!self)
        co_return Outcome::none();
    if (!result || !result->ok())
        co_return Outcome::say(result ? notifications_page::markReadFailureText(result->msg()) : result.noAnswer);
    // Reloads first so the cards show what the server now holds, then runs the poller. The model
    // may vanish during this wait, so only state is used after it.
    co_await loadTask();
    if (state)
        state->notifCenter()->tick();
    co_return Outcome::done();
}

} // namespace tavro
