#pragma once
// A small HTTP/1.1 responder on QTcpServer for the fakes: one request per connection, answers can be
// delayed, cut short, withheld (hang) or replaced by a dropped connection. Loopback only.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

namespace tavro::fakes {

struct HttpRequest {
    QByteArray method;
    QByteArray target;   // as sent: encoded path plus query
    QByteArray rawPath;  // encoded path without query
    QString path;        // decoded path
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in order
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const;
    QByteArray contentType() const { return header("content-type"); }
};

struct HttpResponse {
    enum class Action {
        respond,  // write the answer
        drop,     // close the connection without a byte
        hang,     // keep the connection open and never answer
        truncate, // announce the full length, send half, close
    };
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    Action action = Action::respond;
    int delayMs = 0;
    // Paced answers (downloads with visible progress): the body goes out in chunks of paceBytes
    // every paceMs; without a length the body simply ends when the connection closes.
    int paceBytes = 0;
    int paceMs = 0;
    bool announceLength = true;
};

class MiniHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    explicit MiniHttpServer(Handler handler, QObject *parent = nullptr);
    ~MiniHttpServer() override;

    // Binds 127.0.0.1 (port 0: an ephemeral port). False when the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // Closes hung connections too.
    void closeAll();

    static QString reasonPhrase(int status);
    static QList<QPair<QString, QString>> parseQuery(const QByteArray &encoded);

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpResponse &response);
    void paceBody(QTcpSocket *socket, QByteArray body, qsizetype from, int chunk, int intervalMs);

    Handler m_handler;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_open;
};

} // namespace tavro::fakes
