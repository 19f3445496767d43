#pragma once
// QCoro::waitFor never returns when the task throws (its helper coroutine skips the loop's quit).
// waitOrThrow runs the task to its end and rethrows its error to the test.
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <utility>

namespace tavro::test {

namespace detail {
template <typename T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> capture(QCoro::Task<T> task) {
    std::exception_ptr error;
    try {
        co_return std::make_pair(std::optional<T>(co_await std::move(task)), std::exception_ptr());
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::make_pair(std::optional<T>(), error);
}
struct Failure {
    std::exception_ptr error; // a task cannot yield an exception_ptr itself
};
inline QCoro::Task<Failure> captureVoid(QCoro::Task<> task) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return Failure{error};
}
} // namespace detail

template <typename T>
T waitOrThrow(QCoro::Task<T> task) {
    auto outcome = QCoro::waitFor(detail::capture(std::move(task)));
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    return std::move(*outcome.first);
}

inline void waitOrThrow(QCoro::Task<> task) {
    if (auto failure = QCoro::waitFor(detail::captureVoid(std::move(task))); failure.error)
        std::rethrow_exception(failure.error);
}

// The error a task ended with (null when it finished), for tests that expect a throw.
struct Caught {
    std::exception_ptr error;
};
template <typename T>
QCoro::Task<Caught> errorOf(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Caught{std::current_exception()};
    }
    co_return Caught{};
}

} // namespace tavro::test
