#pragma once
// The automation channel for end-to-end tests of the real binary: line-delimited JSON requests on
// 127.0.0.1, each carrying the token from TAVRO_AUTOMATION_TOKEN; a line over kMaxLine closes the connection. Compiled in only with the CMake
// option TAVRO_AUTOMATION and started only with --automation on the command line.
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class QTcpServer;
class QTcpSocket;

namespace tavro {

// Whether the item's centre is inside the window and every Flickable around it.
bool shownInView(QQuickItem *item);
// Scrolls every Flickable around the item so that the item is in view.
void revealInFlickables(QQuickItem *item);

class AutomationServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxLine = 64 * 1024;

    // window: looked up for each request (the root window may appear after the channel).
    AutomationServer(QByteArray token, std::function<QQuickWindow *()> window, QObject *parent = nullptr);
    ~AutomationServer() override;

    // Listens on 127.0.0.1, port 0; writes the port to portFile when given. False when it cannot.
    bool start(const QString &portFile);
    quint16 port() const;

    // Starts the channel when the command line asks for it and a token is set; null otherwise.
    static AutomationServer *startFromEnvironment(const QStringList &arguments, QQmlApplicationEngine *engine,
                                                  QObject *parent);

    // When the root window drew its first frame (ms since the epoch; 0 before), for start-up timing.
    static void noteFirstFrame(QQuickWindow *window);

    // One request line in, one reply object out (exposed for tests).
    QJsonObject handle(const QByteArray &line);

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void refuseLongLine(QTcpSocket *socket);
    QJsonObject dispatch(const QJsonObject &request);
    QQuickItem *find(const QString &objectName) const;

    QByteArray m_token;
    std::function<QQuickWindow *()> m_window;
    QTcpServer *m_server;
};

} // namespace tavro
