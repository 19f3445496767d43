#pragma once
// A request that changes an order (paying it, placing it) runs at most once per key for the whole
// process, whichever page started it and whether or not that page is still open. Its end, with
// success or without an answer, has the orders list fetched again.
#include "api/api_result.h"
#include "state/app_state.h"
#include "ui/kit/outcome.h"
#include "ui/kit/request_guard.h"
#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

namespace tavro::order_request {

// A request that went out but got no answer may still have changed the order.
inline const QString kUnknownOutcome = QStringLiteral("结果未知，请刷新订单");

inline QString payKey(const QString &orderNo) { return QStringLiteral("pay:") + orderNo; }
inline const QString kCreateKey = QStringLiteral("create");

struct Run {
    bool started = false; // false: one with this key was already running, nothing was sent
    Answer<Result<JsonObject>> answer;
};

QCoro::Task<Run> run(QPointer<AppState> state, QString key,
                     std::function<QCoro::Task<Result<JsonObject>>(CustomerApi &)> send);

// What the page shows after a run: nothing when none was sent, the unknown outcome without an
// answer, else `message(ok, msg)`; one that went through closes the page.
tavro::Outcome outcome(const Run &run, QString (*message)(bool ok, const QString &msg));

} // namespace tavro::order_request
