#include "service/tunnel/clash_api.h"
#include "build_config.h"
#include "model/json_read.h"
#include "service/tunnel/control_http.h"
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <coroutine>
#include <nlohmann/json.hpp>

namespace tavro {

struct ClashApi::Reply {
    int status = 0;
    bool json = false; // the answer says its body is JSON
    QByteArray body;

    // The body as JSON; discarded (is_discarded()) unless it is JSON. `keep` may drop parts nobody
    // reads before they are built (a parser callback).
    nlohmann::json parsed(nlohmann::json::parser_callback_t keep = nullptr) const {
        if (!json)
            return nlohmann::json(nlohmann::json::value_t::discarded);
        return nlohmann::json::parse(body.constBegin(), body.constEnd(), std::move(keep), false);
    }
};

namespace {
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};
using Socket = std::unique_ptr<QTcpSocket, DeleteLater>;

// The connection list of a core with many open connections runs to megabytes; beyond this an
// answer is refused rather than held.
constexpr qsizetype kBodyLimit = 32 * 1024 * 1024;
constexpr qsizetype kIdleKept = 2; // the poll and a health check may overlap

// Suspends the calling coroutine until the socket has news (connected, bytes, closed, an error) or
// `ms` have passed: `co_await news.next()` on a named local, which must outlive the suspension.
class SocketNews {
public:
    SocketNews(QTcpSocket *socket, qint64 ms) : m_socket(socket), m_ms(int(std::clamp<qint64>(ms, 0, INT_MAX))) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
    }
    ~SocketNews() { unlink(); }
    SocketNews(const SocketNews &) = delete;
    SocketNews &operator=(const SocketNews &) = delete;

    struct Next {
        SocketNews *news;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { news->suspend(handle); }
        void await_resume() const noexcept {}
    };
    Next next() { return Next{this}; }

private:
    void suspend(std::coroutine_handle<> handle) {
        // Resumes once: every link is cut before the coroutine runs on, which may end this object.
        const auto wake = [this, handle] {
            unlink();
            handle.resume();
        };
        m_links = {QObject::connect(m_socket, &QAbstractSocket::connected, m_socket, wake),
                   QObject::connect(m_socket, &QIODevice::readyRead, m_socket, wake),
                   QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket, wake),
                   QObject::connect(m_socket, &QAbstractSocket::errorOccurred, m_socket, wake),
                   QObject::connect(&m_timer, &QTimer::timeout, &m_timer, wake)};
        m_timer.start(m_ms);
    }
    void unlink() {
        for (auto &link : m_links)
            QObject::disconnect(link);
        m_timer.stop();
    }
    QTcpSocket *m_socket;
    int m_ms;
    QTimer m_timer;
    std::array<QMetaObject::Connection, 5> m_links;
};

// Keeps the top-level object and its two totals; whatever else the answer holds is parsed and dropped.
// A total that is not a number stays (as an empty object or array) so that it is still refused.
bool totalsOnly(int depth, nlohmann::json::parse_event_t event, nlohmann::json &parsed) {
    if (depth >= 2)
        return false;
    if (depth == 1 && event == nlohmann::json::parse_event_t::key)
        return parsed == "uploadTotal" || parsed == "downloadTotal";
    return true;
}

// A counter under `key`: 0 when absent or null, nothing when it is not a number.
std::optional<double> counter(const nlohmann::json &obj, const char *key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return 0.0;
    if (!it->is_number())
        return std::nullopt;
    return it->get<double>();
}
} // namespace

struct ClashApi::Connections {
    std::vector<Socket> idle;

    // A kept connection still open and quiet, or none.
    Socket take() {
        while (!idle.empty()) {
            Socket s = std::move(idle.back());
            idle.pop_back();
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0)
                return s;
        }
        return nullptr;
    }
    void keep(Socket s) {
        if (qsizetype(idle.size()) < kIdleKept)
            idle.push_back(std::move(s));
    }
};

ClashApi::ClashApi(QString secret, Timing timing, QString baseUrl)
    : m_baseUrl(baseUrl.isEmpty() ? BuildConfig::clashApiUrl() : std::move(baseUrl)),
      m_authorization("Bearer " + secret.toUtf8()),
      m_timing(timing),
      m_connections(std::make_shared<Connections>()) {
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
    const QUrl url(m_baseUrl);
    m_host = url.host();
    m_port = quint16(url.port(80));
    m_hostHeader = url.authority(QUrl::FullyEncoded).toUtf8();
    m_basePath = url.path(QUrl::FullyEncoded).toUtf8();
}

ClashApi::~ClashApi() = default;

QCoro::Task<std::optional<ClashApi::Reply>> ClashApi::request(QByteArray verb, QString path, QByteArray body) {
    // Copies first: the client may be dropped while this call waits.
    const auto connections = m_connections;
    const Timing timing = m_timing;
    const auto gate = m_gate;
    const QString host = m_host;
    const quint16 port = m_port;
    const QByteArray bytes =
        controlhttp::requestBytes(verb, m_basePath + path.toUtf8(), m_hostHeader, m_authorization, body);
    if (gate && !(*gate)()) {
        co_return std::nullopt;
    }
    // A kept connection the core has just closed fails before any answer; the request then goes
    // once more on a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Socket socket = connections->take();
        const bool kept = socket != nullptr;
        if (!socket) {
            socket.reset(new QTcpSocket);
            // The core listens on loopback; a system or environment proxy must never see this traffic.
            socket->setProxy(QNetworkProxy::NoProxy);
            socket->connectToHost(host, port);
        }
        QElapsedTimer phase; // the connect phase, then the wait for the answer
        phase.start();
        bool sent = false;
        QByteArray received;
        for (;;) {
            if (!sent && socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(bytes);
                socket->flush(); // now, rather than on another turn of the event loop
                sent = true;
                phase.restart();
            }
            received += socket->readAll();
            const bool closed = socket->state() == QAbstractSocket::UnconnectedState;
            if (sent) {
                const auto read = controlhttp::readAnswer(received, closed, kBodyLimit);
                if (read.state == controlhttp::Read::complete) {
                    if (gate && !(*gate)()) {
                        co_return std::nullopt;
                    }
                    if (read.answer.keepAlive && !closed && read.consumed == received.size())
                        connections->keep(std::move(socket));
                    Reply r;
                    r.status = read.answer.status;
                    r.json = read.answer.contentType.toLower().contains("json");
                    r.body = read.answer.body;
                    co_return r;
                }
                if (read.state == controlhttp::Read::malformed && !(kept && received.isEmpty()))
                    co_return std::nullopt;
            }
            if (closed)
                break; // refused, reset, or a kept connection closed under the request
            const qint64 left = (sent ? timing.receiveTimeoutMs : timing.connectTimeoutMs) - phase.elapsed();
            if (left <= 0) {
                co_return std::nullopt; // the socket is dropped, which aborts the exchange
            }
            SocketNews news(socket.get(), left);
            co_await news.next();
        }
        if (!(kept && received.isEmpty()))
            break;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ClashApi::getVersion() {
    const auto r = co_await request("GET", QStringLiteral("/version"), {});
    if (!r || r->status != 200)
        co_return std::nullopt;
    const nlohmann::json body = r->parsed();
    if (!body.is_object())
        co_return std::nullopt;
    const auto it = body.find("version");
    if (it == body.end() || it->is_null())
        co_return std::nullopt;
    co_return jsonread::textForm(*it);
}

QCoro::Task<bool> ClashApi::switchSelector(QString name) {
    const std::string body = nlohmann::json{{"name", name.toStdString()}}.dump();
    const auto r = co_await request("PUT", QStringLiteral("/proxies/tavro-switch"), QByteArray::fromStdString(body));
    co_return r && r->status >= 200 && r->status <= 299;
}

QCoro::Task<bool> ClashApi::closeAllConnections() {
    const auto r = co_await request("DELETE", QStringLiteral("/connections"), {});
    co_return r && r->status >= 200 && r->status <= 299;
}

QCoro::Task<std::optional<ClashConnSnapshot>> ClashApi::getConnectionsSnapshot() {
    const auto r = co_await request("GET", QStringLiteral("/connections"), {});
    if (!r || r->status != 200)
        co_return std::nullopt;
    // Only the two totals are read: the connection list beside them (megabytes on a busy core) is
    // checked for form but never built.
    const nlohmann::json body = r->parsed(totalsOnly);
    if (!body.is_object())
        co_return std::nullopt;
    const auto up = counter(body, "uploadTotal");
    const auto down = counter(body, "downloadTotal");
    if (!up || !down)
        co_return std::nullopt;
    co_return ClashConnSnapshot{*up, *down, std::chrono::steady_clock::now()};
}

} // namespace tavro
