/*
 * Reads one order and keeps it as display cards, or keeps the reason it cannot be shown. The order
 * number must be set before the load starts, because setting it only announces the change and
 * reads nothing.
 */
#include "ui/orders/order_detail_page_model.h"
#include "ui/orders/orders_page_view.h"
#include "api/customer_api.h"
#include "ui/kit/request_guard.h"
#include "service/async.h"
#include "state/app_state.h"

namespace tavro {

OrderDetailPageModel::OrderDetailPageModel(QObject *parent) : OrderDetailPageModel(AppState::current(), parent) {}

OrderDetailPageModel::OrderDetailPageModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {}

void OrderDetailPageModel::setOrderNo(const QString &no) {
    if (no == m_orderNo)
        return;
    m_orderNo = no;
    emit orderNoChanged();
}

// QML gets nested maps: each card holds its key, title and a list of label and value rows.
QVariantList OrderDetailPageModel::sections() const {
    QVariantList out;
    for (const auto &card : m_cards) {
        QVariantList rows;
        for (const auto &row : card.rows)
            rows.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
        out.append(QVariantMap{{QStringLiteral("key"), card.key}, {QStringLiteral("title"), card.title}, {QStringLiteral("rows"), rows}});
    }
    return out;
}

void OrderDetailPageModel::load() { detached(loadTask()); }

QCoro::Task<> OrderDetailPageModel::loadTask() {
    if (!m_state)
        co_return;
    QPointer self(this);
    auto reading = awaitAnswer(m_state->customerApi().orderDetail(m_orderNo), QStringLiteral("orders"));
    const auto result = co_await std::move(reading);
    // The page may be destroyed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    m_loading = false;
    // Three endings: no answer, an accepted read, and a refusal. An accepted read without data is
    // treated as an empty object, so cards are still built.
    if (!result)
        m_errorText = result.noAnswer;
    else if (result->ok())
        m_cards = order_detail::sections(readOrderDetail(result->hasData() ? *result->data() : JsonObject::object()));
    else
        m_errorText = order_detail::errorText(result->code(), result->msg());
    emit changed();
}

} // namespace tavro
