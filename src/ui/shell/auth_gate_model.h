#pragma once
// The authentication gate's work besides choosing its content: the operating system's exit request,
// the tray's two actions, and the background update checks (3 s after creation, 5 s after each
// change to connected).
#include "service/tunnel/connection_service.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>
#include <QWindow>

namespace tavro {

class AuthGateModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int startupCheckDelay MEMBER m_startupCheckDelay NOTIFY delaysChanged)
    Q_PROPERTY(int postConnectCheckDelay MEMBER m_postConnectCheckDelay NOTIFY delaysChanged)
public:
    explicit AuthGateModel(QObject *parent = nullptr);
    ~AuthGateModel() override;

    QWindow *window() const { return m_window; }
    void setWindow(QWindow *w) { if (w != m_window) { m_window = w; emit windowChanged(); } }

    void classBegin() override {}
    void componentComplete() override;

    // The exit request: true = let the application end, false = stay (hidden to the tray).
    QCoro::Task<bool> handleExitRequest();
    QCoro::Task<> toggleConnection(); // the tray's toggle action
    QCoro::Task<> exitApplication();  // the tray's exit action
    // One background check (startup: only while disconnected; post-connect: only while still
    // connected and nothing is offered yet). Errors are swallowed.
    QCoro::Task<> runUpdateCheck(bool postConnect);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void windowChanged();
    void delaysChanged();

private:
    QCoro::Task<> onExitRequest();
    void onStatusChanged(ConnStatus previous, ConnStatus current);

    QPointer<QWindow> m_window;
    int m_startupCheckDelay = 3000;
    int m_postConnectCheckDelay = 5000;
    // One pending post-connect check: a connection that drops and returns within the delay waits
    // for the latest connect instead of adding a check per connect.
    QTimer m_postConnectCheck;
    bool m_started = false;
    bool m_exiting = false;
};

} // namespace tavro
