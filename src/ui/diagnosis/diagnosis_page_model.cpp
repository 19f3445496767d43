/*
 * Drives the line check and turns its reports into the values QML reads. start clears m_inputs and
 * launches the static coroutine run, which stores each report there and calls rebuild, so m_view
 * is recomputed whole and changed is emitted. start, cancel and the destructor raise m_generation,
 * and a run holding an older number may no longer write. repair leaves m_inputs alone, so it
 * changes no card itself.
 */
#include "ui/diagnosis/diagnosis_page_model.h"
#include "service/async.h"
#include "service/device_id.h"
#include "state/app_state.h"
#include "state/conn_status_controller.h"
#include <QTimer>

namespace tavro {

using namespace diagnosis_page;

DiagnosisPageModel::DiagnosisPageModel(QObject *parent)
    : DiagnosisPageModel(AppState::current(), {}, {}, parent) {}

DiagnosisPageModel::DiagnosisPageModel(AppState *state, DiagnosisService::Timing timing,
                                       DiagnosisService::Settings settings, QObject *parent)
    : QObject(parent), m_state(state), m_timing(timing), m_settings(std::move(settings)) {
    // Fills m_view from empty inputs, so four waiting cards can be read before a run exists.
    rebuild();
    // Opening the screen starts a run; a page that says otherwise before the event loop turns
    // (tests, screenshots of the empty screen) keeps it from starting.
    QTimer::singleShot(0, this, [this] {
        if (m_autoStart) start();
    });
}

DiagnosisPageModel::~DiagnosisPageModel() { ++m_generation; }

void DiagnosisPageModel::setAutoStart(bool on) {
    if (m_autoStart == on) return;
    m_autoStart = on;
    emit changed();
}

// Card is a plain struct without Qt meta-object data, so each one is copied into a map whose keys
// are the names QML reads.
QVariantList DiagnosisPageModel::cards() const {
    QVariantList out;
    for (const Card &c : m_view.cards)
        out.append(QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("title"), c.title},
                               {QStringLiteral("state"), c.state}, {QStringLiteral("detail"), c.detail}});
    return out;
}

QVariantList DiagnosisPageModel::prescriptions() const {
    QVariantList out;
    for (const Prescription &p : m_view.prescriptions)
        out.append(QVariantMap{{QStringLiteral("id"), p.id}, {QStringLiteral("text"), p.text},
                               {QStringLiteral("action"), p.action}, {QStringLiteral("actionText"), p.actionText}});
    return out;
}

QVariantMap DiagnosisPageModel::guide(const QString &kind) const {
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the namespace function.
    const Guide g = diagnosis_page::guide(kind);
    return {{QStringLiteral("title"), g.title}, {QStringLiteral("lines"), g.lines}};
}

void DiagnosisPageModel::rebuild() {
    m_view = compute(m_inputs);
    emit changed();
}

void DiagnosisPageModel::start() {
    if (m_inputs.running) return;
    // Example: a run started as 1 is cancelled, which makes the counter 2, and a new start takes
    // 3. When the first run resumes it compares 1 with 3 and stops, though the screen is still
    // there.
    const int generation = ++m_generation;
    m_inputs = Inputs{};
    m_inputs.running = true;
    rebuild();
    detached(run(QPointer(this), generation, m_state));
}

void DiagnosisPageModel::cancel() {
    ++m_generation;
    if (m_inputs.running) {
        // The reports received so far stay on their cards, and done is still false, so no summary
        // appears.
        m_inputs.running = false;
        rebuild();
    }
}

// Static, with the screen held weakly: the run outlives a closed screen only until its next report.
QCoro::Task<> DiagnosisPageModel::run(QPointer<DiagnosisPageModel> self, int generation, QPointer<AppState> state) {
    // self is tested first because the generation lives in the object. The captured parameters sit
    // in the coroutine frame, so the references hold across the awaits.
    const auto current = [&] { return self && self->m_generation == generation; };
    if (!state) {
        if (current()) {
            self->m_inputs.running = false;
            self->m_inputs.error = kNoDeviceId;
            self->rebuild();
        }
        co_return;
    }
    // Failed closed, the block answers every check: say so and offer the repair instead.
    if (state->connStatus() && state->connStatus()->status() == ConnStatus::error) {
        if (current()) {
            self->m_inputs.running = false;
            self->m_inputs.done = true;
            self->m_inputs.lineBlocked = true;
            self->rebuild();
        }
        co_return;
    }
    QString deviceId;
    bool failed = false;
    try {
        const auto ids = state->deviceIdStore();
        deviceId = co_await ids->getOrCreateDeviceId();
    } catch (...) {
        failed = true;
    }
    // Screen and state container may each have gone during the await, so both are tested before
    // the lines below use them.
    if (!current() || !state) co_return;
    if (failed || deviceId.isEmpty()) {
        self->m_inputs.running = false;
        self->m_inputs.error = kNoDeviceId;
        self->rebuild();
        co_return;
    }
    auto service = std::make_shared<DiagnosisService>(state->customerApi(), deviceId, self->m_timing, self->m_settings);
    try {
        QCORO_FOREACH(const DiagStep &step, service->run()) {
            if (!current()) co_return; // the report of a dropped run is discarded, and the run ends
            // Keyed by check id, so a later report for the same check replaces the earlier one.
            self->m_inputs.reports[step.id] = step;
            self->rebuild();
        }
    } catch (...) {
        // An ended stream is an ended stream, whatever ended it.
    }
    if (!current()) co_return;
    self->m_inputs.running = false;
    self->m_inputs.done = true;
    self->rebuild();
}

namespace {
Outcome repaired(const QString &text) { return Outcome::say(text + QStringLiteral(" · 请点「重新体检」确认"), true); }
Outcome repairUnfinished() { return Outcome::say(QStringLiteral("修复未完成，请稍后重试或联系我们")); }
} // namespace

QCoro::QmlTask DiagnosisPageModel::repair() { return repairTask(QPointer(this), m_state); }

QCoro::Task<Outcome> DiagnosisPageModel::repairTask(QPointer<DiagnosisPageModel> self, QPointer<AppState> state) {
    QString text;
    try {
        // Thrown to reach the handler below, so an absent state and a failed repair end in the
        // same message.
        if (!state) throw std::runtime_error("no state");
        text = co_await state->connStatus()->repair();
    } catch (...) {
        co_return self ? repairUnfinished() : Outcome::none();
    }
    if (!self) co_return Outcome::none();
    co_return repaired(text);
}

} // namespace tavro
