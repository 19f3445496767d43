/*
 * Loads the security events and turns them into maps for QML. The constructor and load both run
 * loadTask, which stores either rows or an error text and emits changed before and after the wait.
 * events then works out the relative times anew at each read.
 */
#include "ui/account/security_log_model.h"
#include "api/customer_api.h"
#include "ui/kit/relative_time.h"
#include "ui/kit/request_guard.h"
#include "service/async.h"
#include "service/clock.h"
#include "state/app_state.h"

namespace tavro {

namespace {
QString loadFailed(const QString &msg) { return msg.isEmpty() ? QStringLiteral("加载失败，请重试") : msg; }
} // namespace

SecurityLogModel::SecurityLogModel(QObject *parent) : SecurityLogModel(AppState::current(), parent) {}

SecurityLogModel::SecurityLogModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    if (state)
        detached(loadTask());
}

QVariantList SecurityLogModel::events() const {
    // Taken once, so all rows are measured against the same moment.
    const QDateTime now = Clock::nowDateTime();
    QVariantList out;
    for (const security_log::Event &e : m_events)
        out.append(QVariantMap{{QStringLiteral("type"), e.type},   {QStringLiteral("title"), e.title},
                               {QStringLiteral("detail"), e.detail}, {QStringLiteral("icon"), e.icon},
                               {QStringLiteral("time"), relativeTime(e.at, now)}});
    return out;
}

QCoro::QmlTask SecurityLogModel::load() { return loadTask(); }

QCoro::Task<> SecurityLogModel::loadTask() {
    if (!m_state)
        co_return;
    QPointer self(this);
    // If a retry raises the counter from 1 to 2 while load 1 waits, the answer to load 1 is
    // dropped and m_loading stays true for load 2.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    emit changed();
    const auto answer = co_await awaitAnswer(m_state->customerApi().securityLog());
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    // A failure sets only the error; events loaded earlier stay in m_events.
    if (!answer)
        m_error = answer.noAnswer;
    else if (!answer->ok() || !answer->hasData())
        m_error = loadFailed(answer->msg());
    else
        m_events = security_log::rows(readSecurityEvents(*answer->data()));
    emit changed();
}

} // namespace tavro
