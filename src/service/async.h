#pragma once
// Starting asynchronous work without awaiting it. An exception escaping such work would otherwise be
// stored in a coroutine frame nobody reads; detached() hands it to the process's top-level handler.
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>

namespace tavro {

using TopLevelHandler = std::function<void(std::exception_ptr)>;

// Installed once at start-up (and by tests); without one, escaping errors are printed to stderr.
void setTopLevelHandler(TopLevelHandler handler);
void reportTopLevel(std::exception_ptr error);

namespace detail {
QCoro::Task<> runDetached(QCoro::Task<> task);
template <typename T>
QCoro::Task<> discardResult(QCoro::Task<T> task) { co_await std::move(task); }
} // namespace detail

// Fire and forget: the task keeps running on the event loop; its errors go to the top-level handler.
inline void detached(QCoro::Task<> task) { detail::runDetached(std::move(task)); }
template <typename T>
void detached(QCoro::Task<T> task) { detail::runDetached(detail::discardResult(std::move(task))); }

} // namespace tavro
