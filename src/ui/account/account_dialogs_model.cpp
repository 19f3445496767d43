/*
 * Runs the requests and setting changes behind the account screen's dialogs and switches, and
 * turns each result into a map or text that QML shows. The request coroutines share one shape:
 * refuse while busy, set the busy flag and emit changed(), await the answer, then test a QPointer
 * to the model before touching any member. Auto-renew and close-to-tray show the new value first
 * and take it back on failure, while the other switches change only after the store or platform
 * accepted the value. An empty map or text means there is nothing to show.
 */
#include "ui/account/account_dialogs_model.h"
#include "api/customer_api.h"
#include "ui/kit/request_guard.h"
#include "model/utf8.h"
#include "platform/file_picker.h"
#include "platform/platform.h"
#include "service/app_prefs.h"
#include "service/async.h"
#include "service/logging/app_logger.h"
#include "service/logging/crash_reporter.h"
#include "service/logging/log_export.h"
#include "service/tray_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/support_context.h"

namespace tavro {

using namespace account_page;

// Coroutine frames and QStringLiteral's static arrays do not mix on GCC 12: the answers' maps and
// texts are made by these plain functions.
namespace {
// The answer QML acts on: whether to close the dialog, what to show, and for how many
// milliseconds. An empty snack goes with an error that the dialog displays itself.
QVariantMap outcome(bool close, const QString &snack, int durationMs = 4000) {
    return {{QStringLiteral("close"), close}, {QStringLiteral("snack"), snack}, {QStringLiteral("duration"), durationMs}};
}
// The dialog closes only on a purchase; otherwise it stays open with the reason and, if the
// outcome says so, an offer to top up.
QVariantMap packAnswer(const PackOutcome &o) {
    return {{QStringLiteral("close"), o.bought}, {QStringLiteral("snack"), o.snack}, {QStringLiteral("offerTopup"), o.offerTopup}};
}
// No keys at all, which tells a refused second call or a vanished dialog apart from a real
// outcome.
QVariantMap gone() { return {}; }
QString passwordChanged() { return QStringLiteral("密码已更新，请重新登录"); }
QString settingFailed() { return QStringLiteral("设置失败，请重试"); }
} // namespace

// ---- top-up --------------------------------------------------------------------------------------

TopupDialogModel::TopupDialogModel(QObject *parent) : TopupDialogModel(AppState::current(), parent) {}
TopupDialogModel::TopupDialogModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {}

QVariantList TopupDialogModel::presets() const {
    QVariantList out;
    for (int p : kTopupPresets)
        out.append(p);
    return out;
}

// An unchanged text emits nothing, so a field bound both ways to customText does not keep
// triggering itself.
void TopupDialogModel::setCustomText(const QString &text) {
    if (text == m_custom)
        return;
    m_custom = text;
    emit changed();
}

// The custom text is cleared too because amount() is worked out from both; the selected chip and
// button text follow from the single changed().
void TopupDialogModel::choosePreset(int amount) {
    m_preset = amount;
    m_custom.clear();
    emit changed();
}

QCoro::QmlTask TopupDialogModel::submit() { return submitTask(); }

// Returns an empty map while an earlier request is running, so a double click sends one top-up. An
// amount that topupRefusal() rejects never reaches the network, and the dialog stays open with the
// refusal.
QCoro::Task<QVariantMap> TopupDialogModel::submitTask() {
    if (m_submitting || !m_state)
        co_return gone();
    // Taken once, so the checked amount is the one sent, even if the user edits the field during
    // the request.
    const TopupAmount value = amount();
    const QString refusal = topupRefusal(value);
    if (!refusal.isEmpty())
        co_return outcome(false, refusal);
    // Must be made before the await: afterwards this may dangle, and the QPointer is the only way
    // to find out.
    QPointer self(this);
    m_submitting = true;
    emit changed();
    const auto result = co_await awaitAnswer(m_state->customerApi().topupRequest(value.value));
    if (!self)
        co_return gone(); // the dialog went away: nothing to show
    m_submitting = false;
    emit changed();
    if (!result)
        co_return outcome(false, kNoAnswerText);
    // Shown for 5000 ms instead of the default 4000.
    co_return outcome(true, topupResultText(*result), 5000);
}

// ---- quota pack ----------------------------------------------------------------------------------

QuotaPackDialogModel::QuotaPackDialogModel(QObject *parent) : QuotaPackDialogModel(AppState::current(), parent) {}
QuotaPackDialogModel::QuotaPackDialogModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {}

QVariantList QuotaPackDialogModel::packs() const {
    QVariantList out;
    // One map per pack, in table order; a price of 30 reads "¥30". The code is what QML passes
    // back to buy().
    for (const QuotaPack &p : kQuotaPacks)
        out.append(QVariantMap{{QStringLiteral("code"), p.code},
                               {QStringLiteral("label"), p.label},
                               {QStringLiteral("price"), QStringLiteral("¥") + QString::number(p.price)}});
    return out;
}

QCoro::QmlTask QuotaPackDialogModel::buy(const QString &code) { return buyTask(code); }

// Takes the code by value, since a reference could die while the coroutine is suspended.
QCoro::Task<QVariantMap> QuotaPackDialogModel::buyTask(QString code) {
    if (busy() || !m_state)
        co_return gone();
    QPointer self(this);
    // The code doubles as the busy flag: busy() is true as long as it is not empty, and QML can
    // tell which pack is being bought.
    m_buying = code;
    emit changed();
    const auto result = co_await awaitAnswer(m_state->customerApi().addQuotaPack(code));
    if (!self)
        co_return gone();
    m_buying.clear();
    emit changed();
    if (!result)
        co_return outcome(false, kNoAnswerText);
    const PackOutcome o = packOutcome(*result);
    // The state is tested again because it may have gone during the request. The purchase is still
    // reported then, only the refresh is skipped.
    if (o.bought && m_state)
        m_state->refresh(AppState::Refresh::QuotaPackBought);
    co_return packAnswer(o);
}

// ---- change password -----------------------------------------------------------------------------

ChangePasswordModel::ChangePasswordModel(QObject *parent) : ChangePasswordModel(AppState::current(), parent) {}
ChangePasswordModel::ChangePasswordModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {}

QCoro::QmlTask ChangePasswordModel::submit(const QString &oldPassword, const QString &newPassword, const QString &confirm) {
    return submitTask(oldPassword, newPassword, confirm);
}

// Problems are reported through errorText with an empty snack, so the dialog stays open and shows
// them in place. The passwords are copies because they must outlive the caller's arguments across
// the await.
QCoro::Task<QVariantMap> ChangePasswordModel::submitTask(QString oldPassword, QString newPassword, QString confirm) {
    if (m_busy || !m_state)
        co_return gone();
    const QString refusal = passwordRefusal(oldPassword, newPassword, confirm);
    if (!refusal.isEmpty()) {
        m_error = refusal;
        emit changed();
        co_return outcome(false, QString());
    }
    QPointer self(this);
    m_busy = true;
    m_error.clear();
    emit changed();
    const auto result = co_await awaitAnswer(m_state->customerApi().changePassword(oldPassword, newPassword));
    if (!self)
        co_return gone();
    if (result && result->ok()) {
        // Stays busy: the dialog closes and the sign-out follows.
        co_return outcome(true, passwordChanged());
    }
    // Only the failure path frees the dialog for another try; an answer with an error gives its
    // own text, a missing answer the general one.
    m_busy = false;
    m_error = result ? passwordFailureText(*result) : kNoAnswerText;
    emit changed();
    co_return outcome(false, QString());
}

void ChangePasswordModel::logout() {
    if (m_state)
        m_state->authController()->signOut();
}

// ---- auto-renew ----------------------------------------------------------------------------------

RenewControlsModel::RenewControlsModel(QObject *parent) : RenewControlsModel(AppState::current(), parent) {}
// load() uses m_state without a test, so it is started only when there is a state. Without one the
// setting stays unknown and toggling does nothing.
RenewControlsModel::RenewControlsModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) {
    if (state)
        detached(load());
}

QCoro::Task<> RenewControlsModel::load() {
    QPointer self(this);
    const auto result = co_await awaitAnswer(m_state->customerApi().getAutoRenew());
    if (!self || !result)
        co_return;
    // An answer that holds no usable value leaves the setting unknown, and toggleTask() refuses to
    // act until it is known.
    if (const auto value = autoRenewFrom(*result)) {
        m_autoRenew = value;
        emit changed();
    }
}

QCoro::QmlTask RenewControlsModel::toggle(bool on) { return toggleTask(on); }

// Shows the new value before the server confirms it. With the setting on, toggle(false) makes on()
// false at once; a refusal or a missing answer restores true and returns the reason.
QCoro::Task<QString> RenewControlsModel::toggleTask(bool on) {
    if (!m_autoRenew || m_busy || !m_state)
        co_return QString();
    QPointer self(this);
    // Saved before the overwrite, as the fallback if the request fails.
    const std::optional<bool> previous = m_autoRenew;
    m_autoRenew = on;
    m_busy = true;
    emit changed();
    const auto result = co_await awaitAnswer(m_state->customerApi().setAutoRenew(on));
    if (!self)
        co_return QString();
    m_busy = false;
    if (result && result->ok()) {
        emit changed();
        co_return QString();
    }
    m_autoRenew = previous;
    emit changed();
    co_return result ? settingFailureText(*result) : kNoAnswerText;
}

// ---- application settings ------------------------------------------------------------------------

AppSettingsModel::AppSettingsModel(QObject *parent) : AppSettingsModel(AppState::current(), parent) {}
// Loads even without a state: the settings come from the platform, the tray service and the
// preferences, and the state matters only for the running connection and the log export.
AppSettingsModel::AppSettingsModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) { detached(load()); }

// Reads into locals first and touches members only after the await and the self test. A failed
// autostart read counts as off, a failed tray read as closing to the tray.
QCoro::Task<> AppSettingsModel::load() {
    QPointer self(this);
    bool launch = false;
    try {
        if (auto autostart = platform::Platform::get().autostart)
            launch = autostart->isEnabled();
    } catch (...) {
        launch = false; // any failure counts as off
    }
    bool closeToTray = true;
    try {
        closeToTray = co_await TrayService::getCloseToTray();
    } catch (...) {
    }
    const bool autoConnect = AppPrefs::autoConnect();
    const bool allowLan = AppPrefs::allowLan();
    if (!self)
        co_return;
    // Assigned together so that one changed() shows a complete set. Clearing m_loading also
    // unlocks the setters, which ignore clicks until then so that this load cannot overwrite a
    // user's choice.
    m_launch = launch;
    m_closeToTray = closeToTray;
    m_autoConnect = autoConnect;
    m_allowLan = allowLan;
    m_loading = false;
    emit changed();
}

// Ignored until load() has given m_launch a value, even if that value is false.
QString AppSettingsModel::setLaunchAtLogin(bool on) {
    if (!m_launch)
        return {};
    // Stays false when the platform offers no autostart, which then reports the same failure as a
    // refused change.
    bool done = false;
    try {
        if (auto autostart = platform::Platform::get().autostart)
            done = on ? autostart->enable() : autostart->disable();
    } catch (...) {
        done = false;
    }
    if (!done) {
        emit changed(); // the switch shows the unchanged value again
        return settingFailed();
    }
    m_launch = on;
    emit changed();
    return {};
}

QString AppSettingsModel::setAutoConnect(bool on) {
    if (m_loading)
        return {};
    // Stored before the member changes, so after a throw m_autoConnect still holds the old value.
    try {
        AppPrefs::setAutoConnect(on);
    } catch (...) {
        emit changed(); // the switch shows the stored value again
        return settingFailed();
    }
    m_autoConnect = on;
    emit changed();
    return {};
}

QString AppSettingsModel::setAllowLan(bool on) {
    if (m_loading)
        return {};
    try {
        AppPrefs::setAllowLan(on);
    } catch (...) {
        emit changed();
        return settingFailed();
    }
    m_allowLan = on;
    // A service not made yet reads the stored setting when it is.
    if (ConnectionService *service = m_state ? m_state->connectionServiceIfCreated() : nullptr)
        service->setAllowLan(on);
    emit changed();
    return {};
}

QCoro::QmlTask AppSettingsModel::exportLogs() { return exportLogsTask(); }

// Asks for a target, flushes both loggers, collects the snapshot and the secrets, then writes the
// archive. The model is tested after the awaits because the section may close while the file
// dialog is open.
QCoro::Task<QString> AppSettingsModel::exportLogsTask() {
    if (m_exporting)
        co_return QString();
    QPointer self(this);
    m_exporting = true;
    emit changed();
    const auto picker = platform::filePicker();
    const QString title = utf8("导出日志");
    const QString suggested = logexport::fileName(QDate::currentDate());
    QString text;
    try {
        auto picking = picker->pickSaveFile(title, suggested);
        const std::optional<QString> chosen = co_await std::move(picking);
        if (!self)
            co_return QString();
        // A dismissed dialog skips the block and leaves the text empty, so nothing is shown.
        if (chosen) {
            QString target = *chosen;
            // "logs" becomes "logs.zip", while "logs.ZIP" stays as it is.
            if (!target.endsWith(utf8(".zip"), Qt::CaseInsensitive))
                target += utf8(".zip");
            // What was logged up to the click goes in.
            AppLogger::instance().flush();
            CrashReporter::instance().flush();
            // No diagnosis ran here, so the list of steps is empty.
            auto snapshotting = support::snapshot(m_state, {});
            const QString snapshot = co_await std::move(snapshotting);
            // Collected before the write, which needs them to keep these strings out of the
            // archive.
            auto collecting = support::heldSecrets(m_state);
            const QStringList secrets = co_await std::move(collecting);
            if (!self)
                co_return QString();
            const bool written = logexport::write(target, platform::supportDir(), snapshot, secrets);
            AppLogger::instance().info(utf8("support"), written ? utf8("logs exported") : utf8("log export failed"));
            text = written ? utf8("日志已导出") : utf8("导出失败，请检查保存位置后重试");
        }
    } catch (...) {
        // The throw may have come after a suspension, so the model has to be tested here as well
        // before its members are used.
        if (!self)
            co_return QString();
        text = utf8("导出失败，请检查保存位置后重试");
    }
    // Success, failure and dismissal all pass here, which frees the export button again.
    m_exporting = false;
    emit changed();
    co_return text;
}

QCoro::QmlTask AppSettingsModel::setCloseToTray(bool on) { return setCloseToTrayTask(on); }

// Moves the switch first and stores afterwards; the return text is empty unless storing threw.
QCoro::Task<QString> AppSettingsModel::setCloseToTrayTask(bool on) {
    if (m_loading)
        co_return QString();
    QPointer self(this);
    m_closeToTray = on;
    emit changed();
    bool stored = true;
    try {
        co_await TrayService::setCloseToTray(on);
    } catch (...) {
        stored = false;
    }
    if (!self || stored)
        co_return QString();
    // Storing failed, so the switch flips back.
    m_closeToTray = !on;
    emit changed();
    co_return settingFailed();
}

} // namespace tavro
