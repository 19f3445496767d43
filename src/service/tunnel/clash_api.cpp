#include "service/tunnel/clash_api.h"
#include "build_config.h"
#include "model/json_read.h"
#include "service/clock.h"
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace tavro {

struct ClashApi::Reply {
    int status = 0;
    nlohmann::json body; // discarded (is_discarded()) unless the answer was JSON
};

namespace {
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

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

ClashApi::ClashApi(QString secret, Timing timing, QString baseUrl)
    : m_baseUrl(baseUrl.isEmpty() ? BuildConfig::clashApiUrl() : std::move(baseUrl)),
      m_authorization("Bearer " + secret.toUtf8()),
      m_timing(timing),
      m_http(new QNetworkAccessManager, DeleteLater()) {
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
    // The core listens on loopback; a system or environment proxy must never see this traffic.
    m_http->setProxy(QNetworkProxy::NoProxy);
}

ClashApi::~ClashApi() = default;

QCoro::Task<std::optional<ClashApi::Reply>> ClashApi::request(QByteArray verb, QString path, QByteArray body) {
    // Copies first: the client may be dropped while this call waits.
    const auto http = m_http;
    const Timing timing = m_timing;
    const auto gate = m_gate;
    if (gate && !(*gate)()) {
        co_return std::nullopt;
    }
    QNetworkRequest req(QUrl(m_baseUrl + path));
    req.setRawHeader("Authorization", m_authorization);
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    std::unique_ptr<QNetworkReply, DeleteLater> reply(http->sendCustomRequest(req, verb, body));
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &deadline,
                     [&deadline, timing] { deadline.start(timing.receiveTimeoutMs); });
    // Qt 6.4 does not report requestSent for HTTP/1.1, so the connect phase cannot be timed apart.
    // Connecting to loopback is immediate or refused; the first limit covers connect and answer.
    deadline.start(std::max(timing.connectTimeoutMs, timing.receiveTimeoutMs));
    // The wrapper is a named local: it must outlive the suspension, not just its statement.
    auto awaitable = qCoro(reply.get());
    co_await awaitable.waitForFinished();
    deadline.stop();
    if (gate && !(*gate)()) {
        co_return std::nullopt;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::nullopt; // no answer: refused, timed out, reset
    Reply r;
    r.status = status.toInt();
    const QByteArray data = reply->readAll();
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    r.body = type.contains(QLatin1String("json"), Qt::CaseInsensitive)
                 ? nlohmann::json::parse(data.constBegin(), data.constEnd(), nullptr, false)
                 : nlohmann::json(nlohmann::json::value_t::discarded);
    co_return r;
}

QCoro::Task<std::optional<QString>> ClashApi::getVersion() {
    const auto r = co_await request("GET", QStringLiteral("/version"), {});
    if (!r || r->status != 200 || !r->body.is_object())
        co_return std::nullopt;
    const auto it = r->body.find("version");
    if (it == r->body.end() || it->is_null())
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
    if (!r || r->status != 200 || !r->body.is_object())
        co_return std::nullopt;
    const auto up = counter(r->body, "uploadTotal");
    const auto down = counter(r->body, "downloadTotal");
    if (!up || !down)
        co_return std::nullopt;
    co_return ClashConnSnapshot{*up, *down, std::chrono::steady_clock::now()};
}

} // namespace tavro
