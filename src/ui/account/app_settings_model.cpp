/*
 * Holds the values behind the application settings switches and carries out their changes and the
 * log export. The constructor starts load(), which fills the members and ends the loading state;
 * until then the setters return without doing anything. Launch, auto-connect and LAN access are
 * stored first and shown afterwards, while close to tray is shown first and stored afterwards. The
 * coroutines keep a QPointer to the model, because it can be destroyed while they wait, and
 * changed() tells the bound properties to read their values again.
 */
#include "ui/account/app_settings_model.h"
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
#include "state/support_context.h"

namespace tavro {

// Coroutine frames and QStringLiteral's static arrays do not mix on GCC 12: the outcomes are made
// by plain functions.
namespace {
Outcome settingFailed() { return Outcome::say(QStringLiteral("设置失败，请重试")); }
} // namespace

QString AppSettingsModel::launchSubtitle() const {
#ifdef Q_OS_WIN
    return QStringLiteral("登录 Windows 后自动启动 Tavro Valdor");
#else
    return QStringLiteral("登录桌面后自动启动 Tavro Valdor");
#endif
}

AppSettingsModel::AppSettingsModel(QObject *parent) : AppSettingsModel(AppState::current(), parent) {}
// The load is started without being waited for, so a new model can still be loading when its first
// bindings read it.
AppSettingsModel::AppSettingsModel(AppState *state, QObject *parent) : QObject(parent), m_state(state) { detached(load()); }

QCoro::Task<> AppSettingsModel::load() {
    QPointer self(this);
    // Stays off as well when the platform offers no autostart object.
    bool launch = false;
    try {
        if (auto autostart = platform::Platform::get().autostart)
            launch = autostart->isEnabled();
    } catch (...) {
        launch = false; // any failure counts as off
    }
    // The value kept if the stored one cannot be read; it equals the member's initial value.
    bool closeToTray = true;
    try {
        closeToTray = co_await TrayService::getCloseToTray();
    } catch (...) {
    }
    // Results are gathered in locals, and members are written only after the check that the model
    // still exists.
    const bool autoConnect = AppPrefs::autoConnect();
    const bool allowLan = AppPrefs::allowLan();
    if (!self)
        co_return;
    // Set even when the autostart query failed, so launchKnown() becomes true after a load and the
    // switch can be used.
    m_launch = launch;
    m_closeToTray = closeToTray;
    m_autoConnect = autoConnect;
    m_allowLan = allowLan;
    m_loading = false;
    emit changed();
}

Outcome AppSettingsModel::setLaunchAtLogin(bool on) {
    // An unset value means load() has not finished; this optional serves as the guard here, where
    // the other setters test m_loading.
    if (!m_launch)
        return Outcome::none();
    // Stays false when there is no autostart object, when it reports failure and when it throws,
    // so all three end in the same failure text.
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
    return Outcome::done();
}

Outcome AppSettingsModel::setAutoConnect(bool on) {
    if (m_loading)
        return Outcome::none();
    try {
        AppPrefs::setAutoConnect(on);
    } catch (...) {
        emit changed(); // the switch shows the stored value again
        return settingFailed();
    }
    // Reached only after the store went through; after a throw the member still holds the old
    // value, which is what the switch returns to.
    m_autoConnect = on;
    emit changed();
    return Outcome::done();
}

Outcome AppSettingsModel::setAllowLan(bool on) {
    if (m_loading)
        return Outcome::none();
    try {
        // Storing comes first: if it throws, the running connection is left alone and does not
        // differ from the stored setting.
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
    return Outcome::done();
}

QCoro::QmlTask AppSettingsModel::exportLogs() { return exportLogsTask(); }

QCoro::Task<Outcome> AppSettingsModel::exportLogsTask() {
    if (m_exporting)
        co_return Outcome::none();
    QPointer self(this);
    // Set before the first wait, so a second click while the file dialog is open ends at the guard
    // above.
    m_exporting = true;
    emit changed();
    const auto picker = platform::filePicker();
    const QString title = utf8("导出日志");
    const QString suggested = logexport::fileName(QDate::currentDate());
    QString text;
    bool written = false;
    try {
        auto picking = picker->pickSaveFile(title, suggested);
        const std::optional<QString> chosen = co_await std::move(picking);
        if (!self)
            co_return Outcome::none();
        if (chosen) {
            // The ending is added only when missing, in any letter case: logs becomes logs.zip,
            // and logs.ZIP stays as it is.
            QString target = *chosen;
            if (!target.endsWith(utf8(".zip"), Qt::CaseInsensitive))
                target += utf8(".zip");
            // What was logged up to the click goes in.
            AppLogger::instance().flush();
            CrashReporter::instance().flush();
            auto snapshotting = support::snapshot(m_state, {});
            const QString snapshot = co_await std::move(snapshotting);
            auto collecting = support::heldSecrets(m_state);
            const QStringList secrets = co_await std::move(collecting);
            if (!self)
                co_return Outcome::none();
            written = logexport::write(target, platform::supportDir(), snapshot, secrets);
            AppLogger::instance().info(utf8("support"), written ? utf8("logs exported") : utf8("log export failed"));
            text = written ? utf8("日志已导出") : utf8("导出失败，请检查保存位置后重试");
        }
    } catch (...) {
        // An exception can also arrive after the model is gone, so members must not be touched
        // before this check.
        if (!self)
            co_return Outcome::none();
        text = utf8("导出失败，请检查保存位置后重试");
    }
    // Success, failure and a dismissed dialog all pass here, so the export can be started again.
    // After a dismissal the text is still empty and written is false.
    m_exporting = false;
    emit changed();
    co_return Outcome::say(text, written);
}

QCoro::QmlTask AppSettingsModel::setCloseToTray(bool on) { return setCloseToTrayTask(on); }

QCoro::Task<Outcome> AppSettingsModel::setCloseToTrayTask(bool on) {
    if (m_loading)
        co_return Outcome::none();
    QPointer self(this);
    // Shown before the store has answered, so the switch moves at once; if storing fails, the
    // value is turned round again below.
    m_closeToTray = on;
    emit changed();
    bool stored = true;
    try {
        co_await TrayService::setCloseToTray(on);
    } catch (...) {
        stored = false;
    }
    if (!self)
        co_return Outcome::none();
    if (stored)
        co_return Outcome::done();
    m_closeToTray = !on;
    emit changed();
    co_return settingFailed();
}

} // namespace tavro
