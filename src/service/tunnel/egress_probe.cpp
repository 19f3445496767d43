/*
 * Learns the public exit address by asking HTTP endpoints, parsing their bodies and handing the
 * answer to a waiting coroutine. ExitIpFetch does one GET; ConcurrentProbe runs two of them and
 * takes the first non-empty address. Both end through finish(), which sets m_done first, stores
 * the result, stops pending work and emits finished() last. The m_done flag keeps late replies,
 * repeated aborts and the loser's own signal from ending a probe twice. An empty optional means no
 * usable answer, while an echo endpoint may also yield an empty string, which does not win a
 * concurrent probe.
 */
#include "service/tunnel/egress_probe.h"
#include "model/json_read.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace tavro::egress {

namespace {

std::optional<QString> decodeUtf8(const QByteArray &body) {
    // Stateless makes a multi-byte sequence cut off at the end of the body an error instead of
    // keeping it for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// An answer only counts when it has the shape of an address; an HTML page or a captive portal's
// text must not pass for the tunnel's exit.
bool looksLikeAddress(const QString &text) {
    // Tests the alphabet only: "dead" matches as well, so a match does not prove a well-formed
    // address.
    static const QRegularExpression shape(QStringLiteral("^[0-9a-fA-F:.]+$"));
    return shape.match(text).hasMatch();
}

} // namespace

std::optional<QString> parseTraceBody(const QByteArray &body) {
    const auto text = decodeUtf8(body);
    if (!text) return std::nullopt;
    // A line break is outside the character class, so the capture ends with its line and the lines
    // after it are ignored.
    static const QRegularExpression pattern(QStringLiteral("ip=([0-9a-fA-F:.]+)"));
    const auto match = pattern.match(*text);
    if (!match.hasMatch()) return std::nullopt;
    const QString ip = match.captured(1).trimmed();
    if (ip.isEmpty()) return std::nullopt;
    return ip;
}

std::optional<QString> parseEchoBody(const QByteArray &body) {
    // Without exceptions, text that is not JSON gives a discarded value, which is neither object
    // nor array and so reaches the plain-text branch below.
    const auto json = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr,
                                            /*allow_exceptions=*/false);
    std::optional<QString> answer;
    if (json.is_object()) {
        const auto it = json.find("ip");
        if (it == json.end() || it->is_null()) return std::nullopt;
        answer = jsonread::textForm(*it);
    } else if (json.is_array()) {
        return std::nullopt;
    } else {
        const auto text = decodeUtf8(body);
        if (!text) return std::nullopt;
        answer = text->trimmed();
    }
    // The shape pattern needs at least one character, so without this line an empty answer would
    // turn into no answer.
    if (answer->isEmpty()) return answer; // empty: no winner, but an answer
    if (!looksLikeAddress(*answer)) return std::nullopt;
    return answer;
}

// Handles dotted IPv4 only; an IPv6 address does not split into four parts and gives false.
bool isPublicNonPrivate(const QString &ip) {
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    int octets[4];
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts[i];
        // Three digits at most, so the conversion below cannot overflow. Leading zeros are read as
        // decimal: "010" is 10.
        if (p.isEmpty() || p.size() > 3) return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        octets[i] = p.toInt();
        if (octets[i] > 255) return false;
    }
    // Two of the ranges end inside the second octet: a 12-bit prefix on 172 spans 16 to 31, and a
    // 10-bit prefix on 100 spans 64 to 127.
    const int a = octets[0], b = octets[1];
    if (a == 10) return false;
    if (a == 172 && b >= 16 && b <= 31) return false;
    if (a == 192 && b == 168) return false;
    if (a == 127) return false;
    if (a == 169 && b == 254) return false;
    if (a == 100 && b >= 64 && b <= 127) return false;
    return true;
}

// Only the number of parts is tested, not whether they are numbers.
QString maskIp(const QString &ip) {
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4) return QStringLiteral("x.x.x.x");
    return parts[0] + QLatin1Char('.') + parts[1] + QStringLiteral(".x.x");
}

QUrl requestUrl(EndpointKind kind, const QUrl &endpoint) {
    if (kind == EndpointKind::trace) return endpoint;
    QUrl url = endpoint;
    QUrlQuery query(url);
    // Dropping an existing format first leaves exactly one: "?format=text&v=2" becomes
    // "?v=2&format=json".
    query.removeAllQueryItems(QStringLiteral("format"));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);
    return url;
}

// ---- ExitIpFetch ---------------------------------------------------------------------------

ExitIpFetch::ExitIpFetch(EndpointKind kind, QUrl endpoint, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), m_kind(kind), m_endpoint(std::move(endpoint)), m_timeout(timeout) {}

// Destroying a pending fetch cancels it silently: finished() is not emitted, unlike with abort().
ExitIpFetch::~ExitIpFetch() { closeManager(); }

void ExitIpFetch::start() {
    // A fetch runs once. A second start(), or one after abort(), does nothing.
    if (m_done || m_nam) return;
    m_nam = new QNetworkAccessManager(this);
    QNetworkRequest request(requestUrl(m_kind, m_endpoint));
    // One limit for the whole exchange: the request fails once nothing moved for this long,
    // including while connecting.
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    m_reply = m_nam->get(request);
    // Connecting after get() misses nothing, because the reply reports its end later, from the
    // event loop.
    QObject::connect(m_reply, &QNetworkReply::finished, this, &ExitIpFetch::onReplyFinished);
}

// Emits finished() before returning, even for a fetch that was never started.
void ExitIpFetch::abort() {
    if (m_done) return;
    finish(std::nullopt);
}

void ExitIpFetch::onReplyFinished() {
    if (m_done || !m_reply) return;
    std::optional<QString> ip;
    // The status is not judged: any answer whose body has the expected shape counts.
    const bool answered = m_reply->error() == QNetworkReply::NoError ||
                          m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // A refused connection has neither success nor a status, so `ip` stays empty, yet finish()
    // still runs and the waiter is released.
    if (answered) {
        const QByteArray body = m_reply->readAll();
        ip = m_kind == EndpointKind::trace ? parseTraceBody(body) : parseEchoBody(body);
    }
    finish(std::move(ip));
}

void ExitIpFetch::finish(std::optional<QString> ip) {
    m_done = true;
    m_result = std::move(ip);
    closeManager();
    emit finished();
}

void ExitIpFetch::closeManager() {
    if (m_reply) {
        // Must come before abort(), which emits the reply's finished() at once. From the
        // destructor m_done may still be false, and that signal would then run onReplyFinished().
        QObject::disconnect(m_reply, nullptr, this, nullptr);
        if (m_reply->isRunning()) m_reply->abort();
        // Deferred because this may be running inside the reply's own finished() signal.
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_nam) {
        m_nam->deleteLater();
        m_nam = nullptr;
    }
}

// ---- ConcurrentProbe -----------------------------------------------------------------------

ConcurrentProbe::ConcurrentProbe(QUrl traceUrl, QUrl echoUrl, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent),
      m_trace(new ExitIpFetch(EndpointKind::trace, std::move(traceUrl), timeout, this)),
      m_echo(new ExitIpFetch(EndpointKind::echo, std::move(echoUrl), timeout, this)) {
    QObject::connect(m_trace, &ExitIpFetch::finished, this, [this] { onFetchFinished(m_trace); });
    QObject::connect(m_echo, &ExitIpFetch::finished, this, [this] { onFetchFinished(m_echo); });
}

void ConcurrentProbe::start() {
    m_trace->start();
    m_echo->start();
}

void ConcurrentProbe::abort() {
    if (m_done) return;
    finish(std::nullopt);
}

void ConcurrentProbe::onFetchFinished(ExitIpFetch *fetch) {
    if (m_done) return;
    const auto &ip = fetch->result();
    // A failed or empty answer decides nothing while the other fetch is running; the probe gives
    // up only once both are done.
    if (ip && !ip->isEmpty()) {
        finish(ip);
    } else if (m_trace->isDone() && m_echo->isDone()) {
        finish(std::nullopt);
    }
}

void ConcurrentProbe::finish(std::optional<QString> ip) {
    // Must precede the aborts: the loser emits finished() from within abort(), which re-enters
    // onFetchFinished(). For the winner abort() does nothing, as it is already done.
    m_done = true;
    m_result = std::move(ip);
    // The loser has nothing left to decide; its request is cancelled with its manager.
    m_trace->abort();
    m_echo->abort();
    emit finished();
}

// ---- awaitable forms -----------------------------------------------------------------------

namespace {
template <typename Probe>
QCoro::Task<std::optional<QString>> awaitProbe(QPointer<Probe> probe) {
    probe->start();
    // If the probe has already finished, its signal is past and waiting for it would never end.
    if (probe && !probe->isDone()) {
        auto finished = qCoro(probe.data(), &Probe::finished);
        co_await finished;
    }
    std::optional<QString> result;
    // The owner may have deleted the probe during the wait, which clears the QPointer; the result
    // is then empty.
    if (probe) {
        result = probe->result();
        // Deferred, since the coroutine may have been resumed while the probe is still emitting
        // finished().
        probe->deleteLater();
    }
    co_return result;
}
} // namespace

QCoro::Task<std::optional<QString>> fetchExitIp(EndpointKind kind, QUrl endpoint,
                                                std::chrono::milliseconds timeout, QObject *owner) {
    // Not a coroutine itself: the endpoint is moved into the probe before awaitProbe begins, so
    // nothing refers to the caller's arguments across the wait.
    return awaitProbe(QPointer<ExitIpFetch>(new ExitIpFetch(kind, std::move(endpoint), timeout, owner)));
}

QCoro::Task<std::optional<QString>> probeConcurrent(QUrl traceUrl, QUrl echoUrl,
                                                    std::chrono::milliseconds timeout, QObject *owner) {
    return awaitProbe(QPointer<ConcurrentProbe>(
        new ConcurrentProbe(std::move(traceUrl), std::move(echoUrl), timeout, owner)));
}

void abortAll(QObject *owner) {
    if (!owner) return;
    // Fetches inside a ConcurrentProbe are its children, not the owner's, and are aborted by its
    // finish(). Waiters woken here remove their probes with deleteLater(), so the pointers in the
    // list stay valid during the loop.
    for (auto *p : owner->findChildren<ConcurrentProbe *>(Qt::FindDirectChildrenOnly)) p->abort();
    for (auto *f : owner->findChildren<ExitIpFetch *>(Qt::FindDirectChildrenOnly)) f->abort();
}

} // namespace tavro::egress
