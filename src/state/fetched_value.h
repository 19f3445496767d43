#pragma once
// A value fetched asynchronously for the screens that watch it. The rules live here once:
// fetch on first watch; discard when the last watcher goes; an invalidation while watched fetches
// again and keeps the previous value or error visible; an invalidation during a fetch drops the
// running outcome; `loading` only on the first fetch after creation; watchers share one fetch.
#include "service/async.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tavro {

// The plain failure a data provider ends in when the backend answered without usable data.
class FetchError : public std::runtime_error {
public:
    explicit FetchError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }
    // The text form some screens show unchanged.
    QString text() const { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
};

class FetchedValueBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariant value READ variantValue NOTIFY changed)
    Q_PROPERTY(int watchers READ watchers NOTIFY watchersChanged)
public:
    explicit FetchedValueBase(QString name, QObject *parent = nullptr);

    QString name() const { return m_name; }
    bool loading() const { return m_loading; }
    bool hasValue() const { return m_hasValue; }
    bool hasError() const { return m_error.has_value(); }
    // The error's message ("加载失败", the backend's msg, or a network failure's text).
    QString errorMessage() const { return m_error ? m_error->message : QString(); }
    // What screens show when they show the error unchanged ("Exception: …" for a plain failure).
    QString errorText() const { return m_error ? m_error->text : QString(); }
    int watchers() const { return m_watchers; }
    bool fetching() const { return m_fetching; }
    virtual QVariant variantValue() const { return {}; }

    // A watcher arrives; the first one starts a fetch when nothing is held.
    void watch();
    // A watcher goes; with the last one the value, the error and any running fetch are dropped.
    void unwatch();
    // Fetch again now when watched (previous outcome stays visible); unwatched there is nothing to do.
    Q_INVOKABLE void invalidate();

signals:
    void changed();
    void watchersChanged();
    void invalidated(); // every invalidation, watched or not (the order of a refresh is observable)
    void fetchStarted();

protected:
    // Runs one fetch; calls finishValue/finishError with the generation it was given.
    virtual QCoro::Task<> runFetch(quint64 generation) = 0;
    virtual void clearValue() = 0;
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    void finishValue(quint64 generation);
    void finishError(quint64 generation, std::exception_ptr error);

private:
    struct Error {
        QString message;
        QString text;
    };
    void startFetch();

    QString m_name;
    int m_watchers = 0;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_fetching = false;
    bool m_hasValue = false;
    std::optional<Error> m_error;
};

template <typename T>
class FetchedValue : public FetchedValueBase {
public:
    // A plain function returning a task (not a coroutine lambda: its captures would not outlive
    // the first suspension once this object is gone); e.g. [api] { return fetchMe(api); }.
    using Fetcher = std::function<QCoro::Task<T>()>;
    using ToVariant = std::function<QVariant(const T &)>;

    FetchedValue(QString name, Fetcher fetcher, ToVariant toVariant = {}, QObject *parent = nullptr)
        : FetchedValueBase(std::move(name), parent), m_fetcher(std::move(fetcher)), m_toVariant(std::move(toVariant)) {}

    const std::optional<T> &value() const { return m_value; }
    QVariant variantValue() const override { return (m_value && m_toVariant) ? m_toVariant(*m_value) : QVariant(); }

protected:
    QCoro::Task<> runFetch(quint64 generation) override {
        QPointer<FetchedValueBase> self(this);
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result = co_await m_fetcher();
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || !isCurrent(generation))
            co_return; // discarded or invalidated meanwhile: this outcome is nobody's
        if (error) {
            finishError(generation, error);
        } else {
            m_value = std::move(result);
            finishValue(generation);
        }
    }
    void clearValue() override { m_value.reset(); }

private:
    Fetcher m_fetcher;
    ToVariant m_toVariant;
    std::optional<T> m_value;
};

} // namespace tavro
