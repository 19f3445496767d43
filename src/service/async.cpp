/*
 * Runs tasks that nobody awaits and sends an exception that escapes one to a single process-wide
 * handler, or to Qt's warning output when none is installed.
 */
#include "service/async.h"
#include <QDebug>

namespace tavro {
namespace {
TopLevelHandler &handlerSlot() {
    static TopLevelHandler handler;
    return handler;
}
} // namespace

void setTopLevelHandler(TopLevelHandler handler) { handlerSlot() = std::move(handler); }

void reportTopLevel(std::exception_ptr error) {
    if (auto &h = handlerSlot()) {
        // An exception from the handler itself stops here, since runDetached has no caller that
        // could receive it.
        try {
            h(error);
        } catch (...) {
            qWarning("top-level handler failed");
        }
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qWarning() << "unhandled async error:" << e.what();
    } catch (...) {
        qWarning() << "unhandled async error";
    }
}

namespace detail {
QCoro::Task<> runDetached(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportTopLevel(std::current_exception());
    }
}
} // namespace detail
} // namespace tavro
