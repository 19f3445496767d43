#pragma once
// The connection screen's view model: watches the status, the service's fields, traffic, the
// current device, the unread count and the update offer, and rebuilds the screen's values from
// them (see connection_page_view.h for the rules).
#include "ui/connection/connection_page_view.h"
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

namespace tavro {

class AppState;

class ConnectionPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(tavro::tone::Tone statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(bool powerBusy READ powerBusy NOTIFY changed)
    Q_PROPERTY(bool powerEnabled READ powerEnabled NOTIFY changed)
    Q_PROPERTY(bool powerActive READ powerActive NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool identityShown READ identityShown NOTIFY changed)
    Q_PROPERTY(QString identityPlaceholder READ identityPlaceholder NOTIFY changed)
    Q_PROPERTY(QString lineNo READ lineNo NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString network READ network NOTIFY changed)
    Q_PROPERTY(QString exitIp READ exitIp NOTIFY changed)
    Q_PROPERTY(QString stableRun READ stableRun NOTIFY changed)
    Q_PROPERTY(QString verdictText READ verdictText NOTIFY changed)
    Q_PROPERTY(tavro::tone::Tone verdictTone READ verdictTone NOTIFY changed)
    Q_PROPERTY(QString downNumber READ downNumber NOTIFY figuresChanged)
    Q_PROPERTY(QString downUnit READ downUnit NOTIFY figuresChanged)
    Q_PROPERTY(QString upNumber READ upNumber NOTIFY figuresChanged)
    Q_PROPERTY(QString upUnit READ upUnit NOTIFY figuresChanged)
    Q_PROPERTY(QString session READ session NOTIFY figuresChanged)
    Q_PROPERTY(bool rehealNotice READ rehealNotice NOTIFY changed)
    Q_PROPERTY(QString errorNotice READ errorNotice NOTIFY changed)
    Q_PROPERTY(QString guardNotice READ guardNotice NOTIFY changed)
    Q_PROPERTY(int bellCount READ bellCount NOTIFY changed)
    // Whether the window shows the page; while it does not, the per-second traffic ticks are not
    // drawn (the screen catches up when it is shown again).
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    // From QML: follows the process's AppState.
    explicit ConnectionPageModel(QObject *parent = nullptr);
    ConnectionPageModel(AppState *state, QObject *parent);
    ~ConnectionPageModel() override;

    const connection_page::View &view() const { return m_view; }
    const connection_page::Inputs &inputs() const { return m_inputs; }
    // Tests drive the screen from given inputs (the model then reads no state container).
    void setInputs(connection_page::Inputs inputs);

    int status() const { return int(m_inputs.status); }
    QString statusLabel() const { return m_view.statusLabel; }
    Tone statusTone() const { return m_view.statusTone; }
    bool powerBusy() const { return m_view.powerBusy; }
    bool powerEnabled() const { return m_view.powerEnabled; }
    bool powerActive() const { return m_view.powerActive; }
    QString hint() const { return m_view.hint; }
    bool identityShown() const { return m_view.identityShown; }
    QString identityPlaceholder() const { return m_view.identityPlaceholder; }
    QString lineNo() const { return m_view.lineNo; }
    QString location() const { return m_view.location; }
    QString network() const { return m_view.network; }
    QString exitIp() const { return m_view.exitIp; }
    QString stableRun() const { return m_view.stableRun; }
    QString verdictText() const { return m_view.verdictText; }
    Tone verdictTone() const { return m_view.verdictTone; }
    QString downNumber() const { return m_view.down.number; }
    QString downUnit() const { return m_view.down.unit; }
    QString upNumber() const { return m_view.up.number; }
    QString upUnit() const { return m_view.up.unit; }
    QString session() const { return m_view.session; }
    bool rehealNotice() const { return m_view.rehealNotice; }
    QString errorNotice() const { return m_view.errorNotice; }
    QString guardNotice() const { return m_view.guardNotice; }
    int bellCount() const { return m_view.bellCount; }

    // The power button: by the status of the last rebuild, nothing (connecting), disconnect
    // (connected, reconnecting) or connect; yields the text for the snack bar ("" for nothing).
    Q_INVOKABLE QCoro::QmlTask toggle();
    QCoro::Task<Outcome> toggleTask();
    // Puts the shown exit address on the clipboard; says "已复制".
    Q_INVOKABLE tavro::Outcome copyExitIp();
    // "解除锁定": lifts the guard an earlier run left in force; the status becomes disconnected.
    Q_INVOKABLE QCoro::QmlTask unlock();
    // Sign out at once, without confirmation.
    Q_INVOKABLE void logout();
    // Rebuild from the state container now.
    Q_INVOKABLE void refresh();
    bool shown() const { return m_shown; }
    void setShown(bool shown);

signals:
    void shownChanged();
    void changed();
    // The live figures (rates, session total), which move every second: only
    // the items showing them are updated.
    void figuresChanged();

private:
    void attach(AppState *state);
    connection_page::Inputs readState() const;
    void rebuild(connection_page::Inputs inputs);

    QPointer<AppState> m_state;
    connection_page::Inputs m_inputs;
    connection_page::View m_view;
    QTimer m_rehealExpiry; // one rebuild when the re-heal notice's 8 s are over
    QTimer m_connectingPoll; // the hint follows the core's start while connecting
    bool m_watching = false;
    bool m_shown = true;
    bool m_trafficStale = false;
    void trafficTick();
};

} // namespace tavro
