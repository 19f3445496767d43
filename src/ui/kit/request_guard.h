#pragma once
// The one rule for requests that get no answer: the view model leaves its busy or loading state on
// every exit path, and a call that ended without an answer (ApiError) hands back the sign-in
// screen's text instead of escaping, so no screen stays busy and no dialog stays locked.
#include "api/api_error.h"
#include "service/logging/app_logger.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace tavro {

inline const QString kNoAnswerText = QStringLiteral("网络连接失败，请检查网络后重试");

// Sets a busy/loading flag (with its change signal) now and clears it when the scope ends, by
// return, exception or a coroutine frame being destroyed. Nothing happens when the owner is gone.
class BusyScope {
public:
    template <typename Owner>
    BusyScope(Owner *owner, bool Owner::*flag, void (Owner::*changed)())
        : m_owner(owner), m_set([owner, flag, changed](bool on) {
              if (owner->*flag == on)
                  return;
              owner->*flag = on;
              (owner->*changed)();
          }) {
        m_set(true);
    }
    // For flags that live elsewhere: `set` is called with true now and with false at the end.
    BusyScope(QObject *owner, std::function<void(bool)> set) : m_owner(owner), m_set(std::move(set)) {
        if (m_owner)
            m_set(true);
    }
    ~BusyScope() { release(); }
    // Ends the busy state early (before a dialog closes, say); the destructor then does nothing.
    void release() {
        if (m_set && m_owner)
            m_set(false);
        m_set = nullptr;
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QPointer<QObject> m_owner;
    std::function<void(bool)> m_set;
};

// Either the awaited call's outcome (an answer arrived) or the no-answer text.
template <typename T>
struct Answer {
    std::optional<T> value;
    QString noAnswer; // kNoAnswerText when no answer arrived
    QString detail;   // the client's own error text, for the log
    std::optional<ApiError::Kind> errorKind; // the client's error, when one ended the call

    // What a screen shows for a missing answer: a local refusal (an unreadable file) says itself,
    // anything else is the no-answer text.
    QString failureText() const { return errorKind == ApiError::Kind::local ? detail : noAnswer; }

    bool answered() const { return value.has_value(); }
    explicit operator bool() const { return answered(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

// Awaits a backend call; the client's no-answer error, or any other exception, becomes
// Answer::noAnswer (and a log line under `tag`); every answer passes through unchanged.
template <typename T>
QCoro::Task<Answer<T>> awaitAnswer(QCoro::Task<T> call, QString tag = QStringLiteral("ui")) {
    QString detail;
    std::optional<ApiError::Kind> kind;
    try {
        T value = co_await std::move(call);
        co_return Answer<T>{std::optional<T>(std::move(value)), QString(), QString(), std::nullopt};
    } catch (const ApiError &e) {
        detail = e.text();
        kind = e.kind();
    } catch (const std::exception &e) { // a local failure (a full disk, a locked store) ends busy states too
        detail = QString::fromUtf8(e.what());
    } catch (...) {
        detail = QStringLiteral("unknown error");
    }
    AppLogger::instance().warn(tag, QStringLiteral("request got no answer: ") + detail);
    co_return Answer<T>{std::nullopt, kNoAnswerText, detail, kind};
}

} // namespace tavro
