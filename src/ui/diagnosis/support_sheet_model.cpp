/*
 * Prepares a support ticket and sends it. prepareWith waits for the snapshot, then resets the
 * sheet; submitTask joins snapshot and description into the ticket text and hands it to send. The
 * coroutines that wait are static and hold the model weakly, since it may be destroyed meanwhile.
 * m_shown ties each reply to the showing it was sent from.
 */
#include "ui/diagnosis/support_sheet_model.h"
#include "api/customer_api.h"
#include "ui/diagnosis/diagnosis_page_model.h"
#include "service/diagnosis/support_snapshot.h"
#include "state/app_state.h"
#include "state/support_context.h"

namespace tavro {

namespace {
// A second press while a ticket is on its way sends nothing.
QCoro::Task<Outcome> alreadySending() { co_return Outcome::none(); }
Outcome ready() { return Outcome::say(QString(), true); }
Outcome sent(const QString &message) {
    return Outcome::closingOnSuccess(true, message.isEmpty() ? QStringLiteral("工单已提交，Tavro 将在 24 小时内回复。") : message);
}
Outcome notSent() { return Outcome::say(QStringLiteral("提交失败，请检查网络后重试")); }
} // namespace

SupportSheetModel::SupportSheetModel(QObject *parent) : SupportSheetModel(AppState::current(), parent) {}

SupportSheetModel::SupportSheetModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {}

void SupportSheetModel::setDescription(const QString &text) {
    // Length is counted in QChars, as in counter, so 305 of them become 300 and the counter reads
    // 300/300.
    const QString cut = text.left(kMaxLength);
    if (cut == m_description) return;
    m_description = cut;
    emit changed();
}

QCoro::QmlTask SupportSheetModel::prepare(DiagnosisPageModel *diagnosis) {
    return prepareWith(diagnosis ? diagnosis->reports() : std::vector<DiagStep>{});
}

QCoro::Task<Outcome> SupportSheetModel::prepareWith(std::vector<DiagStep> steps) {
    return prepareFor(QPointer(this), m_state, std::move(steps));
}

QCoro::Task<Outcome> SupportSheetModel::prepareFor(QPointer<SupportSheetModel> self, QPointer<AppState> state,
                                                std::vector<DiagStep> steps) {
    // Held in a named local: GCC 12 mishandles temporaries that live across a co_await.
    auto building = support::snapshot(state, std::move(steps));
    const QString snapshot = co_await std::move(building);
    if (!self || !state) co_return Outcome::none();
    self->m_snapshot = snapshot;
    // A new number for this showing, so a ticket still out from an earlier one can no longer
    // change the sheet.
    ++self->m_shown;
    self->m_description.clear();
    self->m_submitting = false;
    emit self->changed();
    co_return ready();
}

QCoro::QmlTask SupportSheetModel::submit() { return submitTask(); }

QCoro::Task<Outcome> SupportSheetModel::submitTask() {
    // This method is no coroutine itself, so both branches return a task. The flag goes up before
    // send starts, so a second press finds it set.
    if (m_submitting) return alreadySending();
    m_submitting = true;
    emit changed();
    // The text is fixed here; typing while the ticket is on its way does not alter it.
    return send(QPointer(this), m_state, SupportSnapshot::ticketText(m_snapshot, m_description), m_shown);
}

void SupportSheetModel::discard() {
    ++m_shown;
    m_description.clear();
    m_submitting = false;
    emit changed();
}

QCoro::Task<Outcome> SupportSheetModel::send(QPointer<SupportSheetModel> self, QPointer<AppState> state, QString content,
                                             quint64 shown) {
    bool ok = false;
    QString message;
    try {
        if (!state) throw std::runtime_error("no state");
        const auto result = co_await state->customerApi().submitTicket(content);
        ok = result.ok();
        message = result.msg();
    } catch (...) {
        ok = false;
    }
    // Example: sent while m_shown is 1, then discard makes it 2. The reply finds them unequal and
    // leaves m_submitting alone, which by now may belong to a newer ticket.
    if (!self || self->m_shown != shown)
        co_return Outcome::none();
    self->m_submitting = false;
    emit self->changed();
    co_return ok ? sent(message) : notSent();
}

} // namespace tavro
