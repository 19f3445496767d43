#include "state/fetched_value.h"

namespace tavro {

FetchedValueBase::FetchedValueBase(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

void FetchedValueBase::watch() {
    ++m_watchers;
    emit watchersChanged();
    if (m_watchers == 1 && !m_fetching && !m_hasValue && !m_error) {
        m_loading = true; // first fetch after creation (or after a discard)
        startFetch();
        emit changed();
    }
}

void FetchedValueBase::unwatch() {
    if (m_watchers == 0)
        return;
    --m_watchers;
    emit watchersChanged();
    if (m_watchers > 0)
        return;
    ++m_generation; // a fetch still running belongs to nobody now
    m_fetching = false;
    m_loading = false;
    m_hasValue = false;
    m_error.reset();
    clearValue();
    emit changed();
}

void FetchedValueBase::invalidate() {
    emit invalidated();
    if (m_watchers == 0)
        return;
    startFetch(); // keeps the previous value or error visible; loading stays as it was
}

void FetchedValueBase::startFetch() {
    const quint64 generation = ++m_generation;
    m_fetching = true;
    emit fetchStarted();
    detached(runFetch(generation));
}

void FetchedValueBase::finishValue(quint64 generation) {
    if (!isCurrent(generation))
        return;
    m_fetching = false;
    m_loading = false;
    m_hasValue = true;
    m_error.reset();
    emit changed();
}

void FetchedValueBase::finishError(quint64 generation, std::exception_ptr error) {
    if (!isCurrent(generation))
        return;
    Error e;
    try {
        std::rethrow_exception(error);
    } catch (const FetchError &fe) {
        e.message = fe.message();
        e.text = fe.text();
    } catch (const std::exception &other) {
        // A failure without an answer keeps its own text.
        e.message = QString::fromUtf8(other.what());
        e.text = e.message;
    } catch (...) {
        e.message = QStringLiteral("加载失败");
        e.text = QStringLiteral("Exception: ") + e.message;
    }
    m_fetching = false;
    m_loading = false;
    m_hasValue = false;
    clearValue();
    m_error = std::move(e);
    emit changed();
}

} // namespace tavro
