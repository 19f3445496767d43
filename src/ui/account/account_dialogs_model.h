#pragma once
// View models of the account screen's dialogs and switches: top-up, quota pack, password change,
// auto-renew and the application settings. Each lives as long as its dialog or section; an answer
// that arrives after it is gone changes nothing. A request without an answer ends every busy state
// with the no-answer text.
#include "ui/account/account_page_view.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace tavro {

class AppState;

class TopupDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(QString customText READ customText WRITE setCustomText NOTIFY changed)
    Q_PROPERTY(bool customEmpty READ customEmpty NOTIFY changed)
    Q_PROPERTY(int selectedChip READ selectedChip NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
public:
    explicit TopupDialogModel(QObject *parent = nullptr);
    TopupDialogModel(AppState *state, QObject *parent);

    QVariantList presets() const;
    QString customText() const { return m_custom; }
    void setCustomText(const QString &text);
    bool customEmpty() const { return m_custom.trimmed().isEmpty(); }
    int selectedChip() const { return account_page::selectedChip(amount()); }
    QString buttonText() const { return account_page::topupButtonText(amount()); }
    bool submitting() const { return m_submitting; }
    account_page::TopupAmount amount() const { return account_page::topupAmount(m_preset, m_custom); }

    // A chip: becomes the chosen preset and empties the custom field.
    Q_INVOKABLE void choosePreset(int amount);
    // Resolves to {close: bool, snack: text, duration: ms}.
    Q_INVOKABLE QCoro::QmlTask submit();
    QCoro::Task<QVariantMap> submitTask();

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    int m_preset = account_page::kTopupInitialPreset;
    QString m_custom;
    bool m_submitting = false;
};

class QuotaPackDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList packs READ packs CONSTANT)
    Q_PROPERTY(QString buying READ buying NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    explicit QuotaPackDialogModel(QObject *parent = nullptr);
    QuotaPackDialogModel(AppState *state, QObject *parent);

    QVariantList packs() const;
    QString buying() const { return m_buying; }
    bool busy() const { return !m_buying.isEmpty(); }

    // Resolves to {close: bool, snack: text, offerTopup: bool}; a success refreshes quota, wallet and history.
    Q_INVOKABLE QCoro::QmlTask buy(const QString &code);
    QCoro::Task<QVariantMap> buyTask(QString code);

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    QString m_buying;
};

class ChangePasswordModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    explicit ChangePasswordModel(QObject *parent = nullptr);
    ChangePasswordModel(AppState *state, QObject *parent);

    bool busy() const { return m_busy; }
    QString errorText() const { return m_error; }

    // Resolves to {close: bool, snack: text}; after a success the caller signs out (logout()).
    Q_INVOKABLE QCoro::QmlTask submit(const QString &oldPassword, const QString &newPassword, const QString &confirm);
    QCoro::Task<QVariantMap> submitTask(QString oldPassword, QString newPassword, QString confirm);
    Q_INVOKABLE void logout();

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    bool m_busy = false;
    QString m_error;
};

class RenewControlsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    // Loads the current setting at once.
    explicit RenewControlsModel(QObject *parent = nullptr);
    RenewControlsModel(AppState *state, QObject *parent);

    bool known() const { return m_autoRenew.has_value(); }
    bool on() const { return m_autoRenew.value_or(false); }
    bool busy() const { return m_busy; }

    // Resolves to the snack bar text ("" for none).
    Q_INVOKABLE QCoro::QmlTask toggle(bool on);
    QCoro::Task<QString> toggleTask(bool on);
    QCoro::Task<> load();

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    std::optional<bool> m_autoRenew;
    bool m_busy = false;
};

class AppSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool launchKnown READ launchKnown NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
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
    bool closeToTray() const { return m_closeToTray; }
    bool autoConnect() const { return m_autoConnect; }
    bool allowLan() const { return m_allowLan; }
    bool exporting() const { return m_exporting; }
    bool loading() const { return m_loading; }

    // Each returns the snack bar text ("" for none).
    Q_INVOKABLE QString setLaunchAtLogin(bool on);
    Q_INVOKABLE QCoro::QmlTask setCloseToTray(bool on);
    QCoro::Task<QString> setCloseToTrayTask(bool on);
    Q_INVOKABLE QString setAutoConnect(bool on);
    // Stored, then handed to the connection, which applies it at once when connected.
    Q_INVOKABLE QString setAllowLan(bool on);
    // "导出日志": asks where, writes the zip there; the snack bar text ("" when dismissed or busy).
    Q_INVOKABLE QCoro::QmlTask exportLogs();
    QCoro::Task<QString> exportLogsTask();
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
