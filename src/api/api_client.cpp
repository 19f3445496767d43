#include "api/api_client.h"
#include "api/host_pins.h"
#include "api/token_storage.h"
#include "build_config.h"
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace tavro {

namespace {

const char *const kPublicPaths[] = {
    "/api/v1/customer/login",
    "/api/v1/customer/token/refresh",
    "/api/v1/customer/register",
    "/api/v1/app/version",
};
constexpr const char *kRefreshPath = "/api/v1/customer/token/refresh";

QByteArray encodePairs(const TextPairs &pairs) {
    QByteArray out;
    for (const auto &[k, v] : pairs) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    return out;
}

// Quotes and line breaks in a file name would break out of the part header.
QByteArray headerSafe(const QByteArray &v) {
    QByteArray out = v;
    out.replace('\r', "%0D").replace('\n', "%0A").replace('"', "%22");
    return out;
}

QByteArray partDisposition(const MultipartPart &p) {
    QByteArray v = "form-data; name=\"" + headerSafe(p.name) + '"';
    if (!p.fileName.isEmpty())
        v += "; filename=\"" + headerSafe(p.fileName.toUtf8()) + '"';
    return v;
}

QByteArray newBoundary() {
    quint32 w[4];
    QRandomGenerator::global()->fillRange(w, 4);
    return "----tavro" + QByteArray(reinterpret_cast<const char *>(w), sizeof w).toHex();
}

bool isJsonType(const QByteArray &contentType) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

// Errors below the HTTP layer: no answer, or an answer cut off part way.
bool isTransportError(QNetworkReply::NetworkError e) {
    if (e == QNetworkReply::NoError)
        return false;
    const int c = int(e);
    return (c >= 1 && c < 200) || e == QNetworkReply::ProtocolFailure || e == QNetworkReply::UnknownNetworkError ||
           e == QNetworkReply::ContentReSendError;
}

// Our own texts: Qt's error strings can quote the URL, and with it query values.
QString transportText(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("无法连接服务器（连接被拒绝）");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("无法连接服务器（域名解析失败）");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: return QStringLiteral("连接被服务器关闭");
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError: return QStringLiteral("服务器将请求转向了其他地址，已拒绝");
    case QNetworkReply::TimeoutError: return QStringLiteral("网络请求超时");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("安全连接失败");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError: return QStringLiteral("网络不可用");
    case QNetworkReply::ProtocolFailure: return QStringLiteral("服务器响应不完整");
    default: return QStringLiteral("网络错误（%1）").arg(int(e));
    }
}

// The body of a request that must not be sent twice (a POST: an order, a payment, a top-up). Qt 6.4
// silently sends a request again when a kept-alive connection closes before the answer's first
// byte; it can do so only by rewinding the body, which this device refuses, so the request fails
// with a connection error instead of reaching the backend a second time.
// Its body is a row of pieces: bytes, or a file read while the request is sent (an upload).
class OneShotBody final : public QIODevice {
public:
    struct Piece {
        QByteArray bytes;
        std::shared_ptr<QFile> file; // when set, the piece is this file's content
    };
    OneShotBody(std::vector<Piece> pieces, QObject *parent) : QIODevice(parent), m_pieces(std::move(pieces)) {
        for (const Piece &p : m_pieces)
            m_size += p.file ? p.file->size() : p.bytes.size();
        open(QIODevice::ReadOnly);
    }
    OneShotBody(QByteArray data, QObject *parent) : OneShotBody(std::vector<Piece>{{std::move(data), nullptr}}, parent) {}
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_size - m_pos + QIODevice::bytesAvailable(); }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *out, qint64 max) override {
        qint64 done = 0;
        while (done < max && m_piece < m_pieces.size()) {
            Piece &p = m_pieces[m_piece];
            qint64 n = 0;
            if (p.file) {
                n = p.file->read(out + done, max - done);
                if (n < 0)
                    return done > 0 ? done : -1;
            } else {
                n = std::min<qint64>(max - done, p.bytes.size() - m_offset);
                std::memcpy(out + done, p.bytes.constData() + m_offset, size_t(n));
                m_offset += n;
            }
            done += n;
            if (n == 0 || (!p.file && m_offset >= p.bytes.size()) || (p.file && p.file->atEnd())) {
                ++m_piece;
                m_offset = 0;
            }
        }
        m_pos += done;
        if (done == 0 && m_piece >= m_pieces.size())
            return -1;
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::vector<Piece> m_pieces;
    std::size_t m_piece = 0;
    qint64 m_offset = 0;
    qint64 m_size = 0;
    qint64 m_pos = 0;
};

// A form whose file parts are read from disk while the request is sent, as one body the HTTP stack
// cannot rewind (so cannot send twice). Throws ApiError(local) when a file cannot be opened.
OneShotBody *streamedMultipart(const std::vector<MultipartPart> &parts, const QByteArray &boundary) {
    std::vector<OneShotBody::Piece> pieces;
    QByteArray head;
    for (const auto &p : parts) {
        head += "--" + boundary + "\r\nContent-Disposition: " + partDisposition(p) + "\r\n";
        QByteArray type = p.contentType;
        if (type.isEmpty() && !p.fileName.isEmpty())
            type = "application/octet-stream";
        if (!type.isEmpty())
            head += "Content-Type: " + headerSafe(type) + "\r\n";
        head += "\r\n";
        if (p.filePath.isEmpty()) {
            head += p.data + "\r\n";
            continue;
        }
        auto file = std::make_shared<QFile>(p.filePath);
        if (!file->open(QIODevice::ReadOnly))
            throw ApiError(ApiError::Kind::local, QStringLiteral("无法读取文件：%1").arg(p.fileName));
        pieces.push_back({std::exchange(head, QByteArray()), nullptr});
        pieces.push_back({QByteArray(), std::move(file)});
        head = "\r\n";
    }
    head += "--" + boundary + "--\r\n";
    pieces.push_back({head, nullptr});
    return new OneShotBody(std::move(pieces), nullptr);
}

bool isRepeatable(const QByteArray &method) { return method == "GET" || method == "HEAD"; }

// The request as it goes on the wire. A pinned host is reached by its address, without a name
// lookup; the name stays in the Host header and in the certificate check. A multipart body is built
// afresh on every send, so a repeated request carries the same parts.
struct WireRequest {
    QNetworkRequest request;
    std::unique_ptr<OneShotBody> streamed;
    bool repeatable = false;
};

WireRequest wireRequest(const QUrl &url, const ApiRequest &request) {
    WireRequest wire;
    QNetworkRequest &nr = wire.request;
    nr.setUrl(url);
    if (const auto address = hostpins::pinned(url.host())) {
        QUrl byAddress = url;
        byAddress.setHost(address->toString());
        nr.setUrl(byAddress);
        nr.setRawHeader("Host", (url.port() > 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host()).toUtf8());
        nr.setPeerVerifyName(url.host());
    }
    bool hasAuth = false;
    for (const auto &[k, v] : request.headers) {
        if (k.compare("content-type", Qt::CaseInsensitive) == 0)
            continue;
        hasAuth = hasAuth || k.compare("authorization", Qt::CaseInsensitive) == 0;
        nr.setRawHeader(k, v);
    }
    if (!request.multipart.empty()) {
        const QByteArray boundary = newBoundary();
        wire.streamed.reset(streamedMultipart(request.multipart, boundary));
        nr.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    } else if (!request.contentType.isEmpty()) {
        nr.setRawHeader("Content-Type", request.contentType);
    }
    // Never follow a redirect to another origin with credentials on board: the bearer token, or a
    // body (a password at sign-in, registration or password change, the refresh token).
    wire.repeatable = isRepeatable(request.method);
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, hasAuth || !wire.repeatable
                                                                  ? QNetworkRequest::SameOriginRedirectPolicy
                                                                  : QNetworkRequest::NoLessSafeRedirectPolicy);
    return wire;
}

// Puts the request on the wire; the reply owns the body it streams.
QNetworkReply *putOnWire(QNetworkAccessManager *nam, WireRequest &wire, const ApiRequest &request) {
    QNetworkRequest &nr = wire.request;
    QNetworkReply *reply = nullptr;
    if (wire.streamed) {
        nr.setHeader(QNetworkRequest::ContentLengthHeader, wire.streamed->size());
        nr.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = nam->post(nr, wire.streamed.get());
        wire.streamed.release()->setParent(reply); // the files stay open until the reply is gone
    } else if (request.method == "GET" && request.body.isEmpty()) {
        reply = nam->get(nr);
    } else if (wire.repeatable) {
        reply = nam->sendCustomRequest(nr, request.method, request.body);
    } else {
        nr.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        nr.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *upload = new OneShotBody(request.body, nullptr);
        reply = request.method == "POST" ? nam->post(nr, upload) : nam->sendCustomRequest(nr, request.method, upload);
        upload->setParent(reply);
    }
    return reply;
}

// A removed partial download: nothing of a failed transfer stays on disk.
void dropFile(QFile *file) {
    if (file) {
        file->close();
        file->remove();
    }
}

// What happened to a transfer while it ran. The connect limit holds until the request is on the
// wire, then the receive limit for each silence; the caller's cancel, a download that cannot be
// written and an answer too large for memory abort it too.
struct TransferWatch {
    TransferWatch(std::chrono::milliseconds connect, std::chrono::milliseconds receive)
        : connectLimit(connect), receiveLimit(receive) {}

    std::chrono::milliseconds connectLimit;
    std::chrono::milliseconds receiveLimit;
    bool receiving = false;
    bool timedOut = false;
    bool writeFailed = false;
    bool tooLarge = false;
    bool cancelled = false;
    QTimer timer;

    void follow(QNetworkReply *reply, QFile *file, CancelToken *cancel, ApiClient::ProgressFn onProgress) {
        // An answer read into memory is capped; only downloads (streamed to a file) may be large.
        auto checkSize = [this, reply, file](qint64 size) {
            if (!file && size > ApiClient::kMaxAnswerBytes && !tooLarge) {
                tooLarge = true;
                reply->abort();
            }
        };
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, reply, [this, reply] {
            timedOut = true;
            reply->abort();
        });
        if (cancel)
            QObject::connect(cancel, &CancelToken::cancelled, &timer, [this, reply] {
                cancelled = true;
                reply->abort();
            });
        auto onActivity = [this] {
            receiving = true;
            timer.start(receiveLimit);
        };
        QObject::connect(reply, &QNetworkReply::requestSent, &timer, onActivity);
        QObject::connect(reply, &QNetworkReply::uploadProgress, &timer, onActivity);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, [onActivity, checkSize, reply] {
            onActivity();
            checkSize(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &timer,
                         [onActivity, checkSize, onProgress = std::move(onProgress)](qint64 received, qint64 total) {
                             onActivity();
                             checkSize(received);
                             if (onProgress)
                                 onProgress(received, total);
                         });
        if (file) {
            QObject::connect(reply, &QNetworkReply::readyRead, &timer, [this, reply, file] {
                const QByteArray chunk = reply->readAll();
                if (!writeFailed && file->write(chunk) != chunk.size()) {
                    writeFailed = true;
                    reply->abort();
                }
            });
        }
        timer.start(connectLimit);
    }

    // The error that ended the transfer, if one did; a partial download is removed first.
    void throwIfFailed(QNetworkReply *reply, QFile *file, const QString &filePath) const {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const auto error = reply->error();
        if (cancelled) {
            dropFile(file);
            throw ApiError(ApiError::Kind::local, QStringLiteral("已取消"));
        }
        if (timedOut) {
            dropFile(file);
            const auto limit = receiving ? receiveLimit : connectLimit;
            throw ApiError(ApiError::Kind::timeout,
                           QStringLiteral("%1（%2 秒）")
                               .arg(receiving ? QStringLiteral("接收超时") : QStringLiteral("连接超时"))
                               .arg(double(limit.count()) / 1000.0));
        }
        if (tooLarge)
            throw ApiError(ApiError::Kind::badAnswer, QStringLiteral("服务器响应过大"));
        if (writeFailed) {
            dropFile(file);
            throw ApiError(ApiError::Kind::local, QStringLiteral("无法写入文件：%1").arg(filePath));
        }
        if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError) {
            dropFile(file);
            throw ApiError(ApiError::Kind::connection, transportText(error));
        }
        if (status == 0 || isTransportError(error)) {
            dropFile(file);
            throw ApiError(status == 0 || error == QNetworkReply::ContentReSendError ? ApiError::Kind::connection
                                                                                      : ApiError::Kind::interrupted,
                           transportText(error));
        }
    }
};

// The answer of a finished transfer: a download's rest written to its file, or the body read
// into memory (parsed when it says it is JSON).
ApiResponse readAnswer(QNetworkReply *reply, QFile *file, const QString &filePath) {
    ApiResponse resp;
    resp.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    resp.headers = reply->rawHeaderPairs();
    resp.contentType = reply->rawHeader("Content-Type");
    // A connection cut before the announced length arrived can still finish without an error.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    auto cutShort = [&](qint64 received) {
        return announced.isValid() && reply->rawHeader("Content-Encoding").isEmpty() && received < announced.toLongLong();
    };
    if (file) {
        const QByteArray rest = reply->readAll();
        if (file->write(rest) != rest.size() || !file->flush()) {
            dropFile(file);
            throw ApiError(ApiError::Kind::local, QStringLiteral("无法写入文件：%1").arg(filePath));
        }
        if (cutShort(file->size())) {
            dropFile(file);
            throw ApiError(ApiError::Kind::interrupted, transportText(QNetworkReply::RemoteHostClosedError));
        }
        file->close();
        return resp;
    }
    resp.rawBody = reply->readAll();
    if (cutShort(resp.rawBody.size()))
        throw ApiError(ApiError::Kind::interrupted, transportText(QNetworkReply::RemoteHostClosedError));
    if (resp.rawBody.isEmpty()) {
        resp.body = nullptr;
    } else if (isJsonType(resp.contentType)) {
        auto parsed = nlohmann::json::parse(resp.rawBody.constBegin(), resp.rawBody.constEnd(), nullptr, false);
        if (!parsed.is_discarded()) {
            resp.body = std::move(parsed);
            resp.isJson = true;
        }
    }
    if (!resp.isJson && !resp.rawBody.isEmpty())
        resp.body = QString::fromUtf8(resp.rawBody).toStdString();
    return resp;
}

int defaultPort(const QUrl &u) { return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80); }

} // namespace

// ---- ApiRequest ------------------------------------------------------------------------------

ApiRequest ApiRequest::get(QString path, TextPairs query) {
    ApiRequest r;
    r.path = std::move(path);
    r.query = std::move(query);
    return r;
}

ApiRequest ApiRequest::form(QString path, const TextPairs &fields) {
    ApiRequest r;
    r.method = "POST";
    r.path = std::move(path);
    r.contentType = "application/x-www-form-urlencoded";
    r.body = encodePairs(fields);
    return r;
}

ApiRequest ApiRequest::json(QString path, const nlohmann::json &object) {
    ApiRequest r;
    r.method = "POST";
    r.path = std::move(path);
    r.contentType = "application/json";
    r.body = QByteArray::fromStdString(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return r;
}

ApiRequest ApiRequest::multipartForm(QString path, std::vector<MultipartPart> parts) {
    ApiRequest r;
    r.method = "POST";
    r.path = std::move(path);
    r.multipart = std::move(parts);
    r.contentType = "multipart/form-data";
    return r;
}

QByteArray ApiRequest::header(const QByteArray &name) const {
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

void ApiRequest::setHeader(const QByteArray &name, const QByteArray &value) {
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

// ---- ApiClient -------------------------------------------------------------------------------

ApiClient::ApiClient(std::shared_ptr<TokenStorage> tokens, std::function<void()> onForceLogout, QObject *parent)
    : ApiClient(std::move(tokens), std::move(onForceLogout), Timing{}, QUrl(), parent) {}

ApiClient::ApiClient(std::shared_ptr<TokenStorage> tokens, std::function<void()> onForceLogout, Timing timing,
                     QUrl baseUrl, QObject *parent)
    : QObject(parent), m_tokens(std::move(tokens)), m_onForceLogout(std::move(onForceLogout)), m_timing(timing),
      m_baseUrl(baseUrl.isEmpty() ? QUrl(BuildConfig::backendUrl()) : std::move(baseUrl)),
      m_nam(new QNetworkAccessManager(this)) {
    if (!m_tokens)
        m_tokens = std::make_shared<TokenStorage>();
}

ApiClient::~ApiClient() = default;

QUrl ApiClient::urlFor(const ApiRequest &request) const {
    QUrl url(request.path, QUrl::StrictMode);
    if (url.isRelative() || url.scheme().isEmpty()) {
        QString base = m_baseUrl.toString(QUrl::FullyEncoded);
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        url = QUrl(base + request.path, QUrl::StrictMode);
    }
    if (!request.query.isEmpty()) {
        QByteArray q = url.query(QUrl::FullyEncoded).toLatin1();
        if (!q.isEmpty())
            q += '&';
        q += encodePairs(request.query);
        url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    }
    return url;
}

bool ApiClient::isPublic(const QString &path) {
    for (const char *p : kPublicPaths)
        if (path.endsWith(QLatin1String(p)))
            return true;
    return false;
}

bool ApiClient::sameOrigin(const QUrl &url) const {
    return url.scheme().compare(m_baseUrl.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(m_baseUrl.host(), Qt::CaseInsensitive) == 0 && defaultPort(url) == defaultPort(m_baseUrl);
}

QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request) {
    co_return co_await sendWithHook(std::move(request), QString(), ProgressFn());
}

QCoro::Task<ApiResponse> ApiClient::download(ApiRequest request, QString filePath, ProgressFn onProgress) {
    co_return co_await sendWithHook(std::move(request), std::move(filePath), std::move(onProgress));
}

QCoro::Task<ApiResponse> ApiClient::sendWithHook(ApiRequest request, QString filePath, ProgressFn onProgress) {
    QPointer<ApiClient> self(this);
    auto tokens = m_tokens; // outlives a client destroyed mid-request
    const QUrl url = urlFor(request);
    const bool isPublicPath = isPublic(url.path());
    // The bearer token goes to the backend's own origin only (a download elsewhere gets none).
    const bool ownOrigin = sameOrigin(url);
    if (!ownOrigin)
        request.setHeader("Authorization", QByteArray());
    if (!isPublicPath && ownOrigin) {
        const auto access = co_await tokens->readAccess();
        if (access && !access->isEmpty())
            request.setHeader("Authorization", "Bearer " + access->toUtf8());
    }
    request.headers.removeIf([](const auto &h) { return h.second.isEmpty(); });
    if (!self)
        throw ApiError(ApiError::Kind::local, QStringLiteral("客户端已关闭"));

    ApiResponse first = co_await transfer(m_nam, request, filePath, onProgress);
    // A 401 from another origin says nothing about our tokens.
    if (first.status != 401 || isPublicPath || request.jwtRetried || !ownOrigin || !self)
        co_return first;

    const bool refreshed = co_await tryRefresh();
    if (!self)
        co_return first;
    if (!refreshed) {
        co_await tokens->clear();
        if (self && m_onForceLogout)
            m_onForceLogout();
        co_return first;
    }
    const auto access = co_await tokens->readAccess();
    ApiRequest again = request;
    again.setHeader("Authorization", "Bearer " + access.value_or(QString()).toUtf8());
    again.jwtRetried = true;
    std::optional<ApiResponse> repeated;
    try {
        if (self) {
            repeated = co_await sendWithHook(std::move(again), filePath, onProgress);
        }
    } catch (const ApiError &) {
        repeated.reset();
    }
    co_return repeated ? std::move(*repeated) : std::move(first);
}

// Concurrent 401s join the refresh already running instead of starting their own: the backend
// rotates refresh tokens, so a second exchange with the same token would be refused and sign the
// user out although the first one succeeded.
QCoro::Task<bool> ApiClient::tryRefresh() {
    if (m_refreshRunning) {
        const bool ok = co_await qCoro(this, &ApiClient::refreshFinished);
        co_return ok;
    }
    m_refreshRunning = true;
    QPointer<ApiClient> self(this);
    bool ok = false;
    try {
        ok = co_await runRefresh();
    } catch (...) {
        ok = false;
    }
    if (self) {
        m_refreshRunning = false;
        emit refreshFinished(ok);
    }
    co_return ok;
}

QCoro::Task<bool> ApiClient::runRefresh() {
    auto tokens = m_tokens;
    const auto refresh = co_await tokens->readRefresh();
    if (!refresh || refresh->isEmpty())
        co_return false;
    // A separate short-lived client: no hook, so a 401 here cannot recurse into another refresh.
    std::unique_ptr<QNetworkAccessManager> nam(new QNetworkAccessManager);
    ApiRequest req = ApiRequest::form(QString::fromLatin1(kRefreshPath), {{QStringLiteral("refresh"), *refresh}});
    const ApiResponse resp = co_await transfer(nam.get(), std::move(req), QString(), ProgressFn());
    if (resp.status != 200 || !resp.body.is_object())
        co_return false;
    const auto &body = resp.body;
    const auto ok = body.find("ok");
    if (ok == body.end() || !ok->is_boolean() || !ok->get<bool>())
        co_return false;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object())
        co_return false;
    const auto access = data->find("access");
    const auto newRefresh = data->find("refresh");
    if (access == data->end() || newRefresh == data->end() || !access->is_string() || !newRefresh->is_string())
        co_return false;
    co_await tokens->saveTokens(QString::fromStdString(access->get<std::string>()),
                                QString::fromStdString(newRefresh->get<std::string>()));
    co_return true;
}

QCoro::Task<ApiResponse> ApiClient::transfer(QNetworkAccessManager *nam, ApiRequest request, QString filePath,
                                             ProgressFn onProgress) {
    WireRequest wire = wireRequest(urlFor(request), request);
    if (request.cancel && request.cancel->isCancelled())
        throw ApiError(ApiError::Kind::local, QStringLiteral("已取消"));
    std::unique_ptr<QFile> file;
    if (!filePath.isEmpty()) {
        file = std::make_unique<QFile>(filePath);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ApiError(ApiError::Kind::local, QStringLiteral("无法写入文件：%1").arg(filePath));
    }

    QNetworkReply *reply = putOnWire(nam, wire, request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) {
        r->disconnect();
        r->deleteLater();
    });
    TransferWatch watch(m_timing.connect, request.receiveTimeout.value_or(m_timing.receive));
    watch.follow(reply, file.get(), request.cancel.get(), std::move(onProgress));

    co_await reply;
    watch.timer.stop();

    watch.throwIfFailed(reply, file.get(), filePath);
    co_return readAnswer(reply, file.get(), filePath);
}

} // namespace tavro
