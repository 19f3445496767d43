#pragma once
// The application settings section: launch at login, close to tray, auto-connect, LAN access and
// the log export. It lives as long as its section; a change that cannot be made puts its switch back.
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <optional>

namespace tavro {

class AppState;

class AppSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool launchKnown READ launchKnown NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
    Q_PROPERTY(QString launchSubtitle READ launchSubtitle CONSTANT)
    Q_PROPERTY(bool closeToTray READ closeToTray NOTIFY changed)
    Q_PROPERTY(bool autoConnect READ autoConnect NOTIFY changed)
    Q_PROPERTY(bool allowLan READ allowLan NOTIFY changed)
    Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    // Reads the settings at once.
    explicit AppSettingsModel(QObject *parent = nullptr);
    AppSettingsModel(AppState *state, QObject *parent = nullptr);

    bool launchKnown() const { return m_launch.has_value(); }
    bool launchAtLogin() const { return m_launch.value_or(false); }
    // "开机自启"'s subtitle names the session the client starts with: Windows at home, the
    // desktop session elsewhere.
    QString launchSubtitle() const;
    bool closeToTray() const { return m_closeToTray; }
    bool autoConnect() const { return m_autoConnect; }
    bool allowLan() const { return m_allowLan; }
    bool exporting() const { return m_exporting; }
    bool loading() const { return m_loading; }

    // Each says only when the setting could not be changed.
    Q_INVOKABLE tavro::Outcome setLaunchAtLogin(bool on);
    Q_INVOKABLE QCoro::QmlTask setCloseToTray(bool on);
    QCoro::Task<Outcome> setCloseToTrayTask(bool on);
    Q_INVOKABLE tavro::Outcome setAutoConnect(bool on);
    // Stored, then handed to the connection, which applies it at once when connected.
    Q_INVOKABLE tavro::Outcome setAllowLan(bool on);
    // "导出日志": asks where, writes the zip there and says how it went (nothing when dismissed or busy).
    Q_INVOKABLE QCoro::QmlTask exportLogs();
    QCoro::Task<Outcome> exportLogsTask();
    QCoro::Task<> load();

signals:
    void changed();

private:
    std::optional<bool> m_launch;
    bool m_closeToTray = true;
    bool m_autoConnect = false;
    bool m_allowLan = false;
    bool m_exporting = false;
    bool m_loading = true;
    QPointer<AppState> m_state;
};

} // namespace tavro
