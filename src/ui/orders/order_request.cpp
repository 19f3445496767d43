/*
 * Runs an order request under a key claimed in AppState and turns its end into what the page
 * shows.
 */
#include "ui/orders/order_request.h"
#include "api/customer_api.h"

namespace tavro::order_request {

QCoro::Task<Run> run(QPointer<AppState> state, QString key,
                     std::function<QCoro::Task<Result<JsonObject>>(CustomerApi &)> send) {
    // A key that is already claimed ends here, before `send` is called.
    if (!state || !state->beginOrderRequest(key))
        co_return Run{};
    // Named, not temporaries of the co_await: GCC 12 mishandles those across the suspension.
    auto call = awaitAnswer(send(state->customerApi()), QStringLiteral("orders"));
    auto answer = co_await std::move(call);
    if (state) {
        // The key is given back on every ending, or later requests with it would be turned away.
        state->endOrderRequest(key, answer && answer->ok());
        // A refusal changed nothing worth fetching; a missing answer might have.
        if (!answer || answer->ok())
            state->refresh(AppState::Refresh::OrderPaid);
    }
    co_return Run{true, std::move(answer)};
}

tavro::Outcome outcome(const Run &run, QString (*message)(bool ok, const QString &msg)) {
    if (!run.started)
        return tavro::Outcome::none();
    if (!run.answer)
        return tavro::Outcome::say(kUnknownOutcome);
    return tavro::Outcome::closingOnSuccess(run.answer->ok(), message(run.answer->ok(), run.answer->msg()));
}

} // namespace tavro::order_request
