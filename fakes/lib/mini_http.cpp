/*
 * Takes one HTTP request per connection, hands it to the handler and writes the answer the handler
 * describes, faults included. onConnection tracks each socket and routes its data to onReadable,
 * which gathers bytes until the headers and the announced body are complete. The handler then runs
 * synchronously, and answer() sends the result at once or after a delay. Progress is kept on the
 * socket itself, while m_open exists so that closeAll can reach connections still waiting. Timers
 * hold guarded pointers because a client may leave before they fire.
 */
#include "mini_http.h"
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace tavro::fakes {

namespace {
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 128 * 1024 * 1024;
// Dynamic properties on each socket hold its unparsed bytes and its "request taken" flag, so this
// state goes away with the socket.
constexpr const char *kBufferProp = "tavro_buf";
constexpr const char *kDoneProp = "tavro_done";
} // namespace

// The first match wins when a name repeats. The comparison is exact, so the argument must already
// be lower case, as the stored names are.
QByteArray HttpRequest::header(const QByteArray &lowerName) const {
    for (const auto &[k, v] : headers)
        if (k == lowerName)
            return v;
    return {};
}

MiniHttpServer::MiniHttpServer(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler)) {
    connect(&m_server, &QTcpServer::newConnection, this, &MiniHttpServer::onConnection);
}

MiniHttpServer::~MiniHttpServer() { closeAll(); }

bool MiniHttpServer::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

quint16 MiniHttpServer::port() const { return m_server.serverPort(); }

// Cuts the open connections but leaves the server listening, so new ones can still arrive
// afterwards.
void MiniHttpServer::closeAll() {
    for (const auto &s : m_open)
        if (s)
            s->abort();
    m_open.clear();
}

QList<QPair<QString, QString>> MiniHttpServer::parseQuery(const QByteArray &encoded) {
    QList<QPair<QString, QString>> out;
    if (encoded.isEmpty())
        return out;
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first '=' separates: "a=b=c" gives "a" and "b=c", and a bare "a" gives an empty
        // value.
        const qsizetype eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs must become spaces before percent decoding, or an encoded plus would be lost
        // too: "a%2Bb+c" becomes "a+b c".
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(v))});
    }
    return out;
}

QString MiniHttpServer::reasonPhrase(int status) {
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 204: return QStringLiteral("No Content");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 402: return QStringLiteral("Payment Required");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 409: return QStringLiteral("Conflict");
    case 413: return QStringLiteral("Payload Too Large");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    default: return QStringLiteral("Status");
    }
}

void MiniHttpServer::onConnection() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Sockets already deleted leave null entries; dropping them here keeps the list from
        // growing with every past connection.
        m_open.removeIf([](const QPointer<QTcpSocket> &p) { return p.isNull(); });
        m_open.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void MiniHttpServer::onReadable(QTcpSocket *socket) {
    // Bytes after the first complete request are read and thrown away, so a second request on the
    // connection gets no answer.
    if (socket->property(kDoneProp).toBool()) {
        socket->readAll();
        return;
    }
    // Parsing restarts from the whole buffer on each arrival, so a request split at any point is
    // handled like one that came in a single piece.
    QByteArray buf = socket->property(kBufferProp).toByteArray() + socket->readAll();
    const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buf.size() > kMaxHeaderBytes)
            socket->abort();
        else
            socket->setProperty(kBufferProp, buf);
        return;
    }
    HttpRequest req;
    const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() < 2) {
        socket->abort();
        return;
    }
    req.method = start[0];
    req.target = start[1];
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            req.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    bool okLen = true;
    const QByteArray lenText = req.header("content-length");
    // A missing length means no body. Text that is not a number, a negative value or one above the
    // limit ends the connection without an answer.
    const qint64 length = lenText.isEmpty() ? 0 : lenText.toLongLong(&okLen);
    if (!okLen || length < 0 || length > kMaxBodyBytes) {
        socket->abort();
        return;
    }
    // With headerEnd at 100 the body starts at 104, so a length of 10 needs 114 buffered bytes.
    if (buf.size() - (headerEnd + 4) < length) {
        socket->setProperty(kBufferProp, buf);
        return;
    }
    req.body = buf.mid(headerEnd + 4, length);
    socket->setProperty(kBufferProp, QByteArray());
    // Set before the handler runs, so data arriving during a delayed or paced answer cannot start
    // the handler again.
    socket->setProperty(kDoneProp, true);

    const qsizetype q = req.target.indexOf('?');
    req.rawPath = q < 0 ? req.target : req.target.left(q);
    req.path = QString::fromUtf8(QByteArray::fromPercentEncoding(req.rawPath));
    req.query = parseQuery(q < 0 ? QByteArray() : req.target.mid(q + 1));

    const HttpResponse resp = m_handler(req);
    QPointer<QTcpSocket> guard(socket);
    if (resp.delayMs > 0)
        QTimer::singleShot(resp.delayMs, this, [this, guard, resp] {
            if (guard)
                answer(guard, resp);
        });
    else
        answer(socket, resp);
}

// Sends one chunk and schedules the next. A 10-byte body in chunks of 4 goes out from offsets 0, 4
// and 8, and the last call closes. The chunk must be positive or the offset would not advance;
// answer() checks that.
void MiniHttpServer::paceBody(QTcpSocket *socket, QByteArray body, qsizetype from, int chunk, int intervalMs) {
    socket->write(body.mid(from, chunk));
    if (from + chunk >= body.size()) {
        socket->disconnectFromHost();
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(intervalMs, this, [this, guard, body, from, chunk, intervalMs] {
        if (guard)
            paceBody(guard, body, from + chunk, chunk, intervalMs);
    });
}

void MiniHttpServer::answer(QTcpSocket *socket, const HttpResponse &resp) {
    switch (resp.action) {
    case HttpResponse::Action::hang:
        // The socket stays in m_open, so the wait ends when the client leaves or closeAll runs.
        return;
    case HttpResponse::Action::drop:
        socket->abort();
        return;
    default:
        break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + reasonPhrase(resp.status).toLatin1() + "\r\n";
    if (!resp.contentType.isEmpty())
        out += "Content-Type: " + resp.contentType + "\r\n";
    for (const auto &[k, v] : resp.headers)
        out += k + ": " + v + "\r\n";
    const bool truncate = resp.action == HttpResponse::Action::truncate;
    // Truncation always announces a length, 64 above the real one, so even an empty body looks
    // cut: 100 bytes are announced as 164 and 50 are sent.
    if (resp.announceLength || truncate)
        out += "Content-Length: " + QByteArray::number(resp.body.size() + (truncate ? 64 : 0)) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!truncate && resp.paceBytes > 0) {
        socket->write(out);
        paceBody(socket, resp.body, 0, resp.paceBytes, resp.paceMs);
        return;
    }
    out += truncate ? resp.body.left(resp.body.size() / 2) : resp.body;
    socket->write(out);
    if (truncate) {
        socket->flush();
        QPointer<QTcpSocket> guard(socket);
        // Give the bytes a moment to leave before the connection is cut.
        QTimer::singleShot(50, this, [guard] {
            if (guard)
                guard->abort();
        });
        return;
    }
    // Unlike abort(), this lets the pending bytes go out before closing.
    socket->disconnectFromHost();
}

} // namespace tavro::fakes
