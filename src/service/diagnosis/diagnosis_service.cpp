/*
 * Runs four network checks in a fixed order and reports each twice, first as running and then with
 * its verdict. The web and STUN checks learn the address the outside sees and ask the customer API
 * whether it matches this device. Every wait is bounded by a timer, and the helpers turn errors
 * into empty results, so a check ends in a verdict rather than an exception. An API that gives no
 * clear answer leads to "cannot judge", kept apart from a real mismatch.
 */
#include "service/diagnosis/diagnosis_service.h"

#include "api/customer_api.h"
#include "build_config.h"
#include "service/diagnosis/stun_message.h"
#include "service/tunnel/egress_probe.h"
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUdpSocket>
#include <memory>
#include <nlohmann/json.hpp>

namespace tavro {

namespace {

// Ends a wait once: whichever of a timer, an answer or an error comes first.
class OneShot : public QObject {
    Q_OBJECT
public:
    // Remembers a finish that came before anyone waited, since a signal is not repeated for late
    // listeners.
    bool done = false;
    void finish() {
        if (done) return;
        done = true;
        emit finished();
    }
signals:
    void finished();
};

QCoro::Task<> waitFor(OneShot &gate) {
    // Without this check, a gate that finished before the wait began would suspend the caller
    // forever.
    if (gate.done) {
        co_return;
    }
    co_await qCoro(&gate, &OneShot::finished);
}

DiagStep verdict(int id, DiagState state, QString detail, DiagFix fix = DiagFix::none,
                 std::optional<QString> advice = std::nullopt) {
    return DiagStep{id, DiagnosisService::titleOf(id), state, std::move(detail), fix, std::move(advice)};
}

// Used when the check itself could not be completed. It offers a retry and not a repair, because
// nothing is known to be wrong with the line.
DiagStep cannotJudge(int id) {
    return verdict(id, DiagState::fail, QStringLiteral("无法核验·请稍后重试"), DiagFix::retry,
                   QStringLiteral("暂时无法核验，请稍后重试"));
}

struct HttpOutcome {
    // Empty when no HTTP answer arrived, as after a failed connection or a timeout.
    std::optional<int> status;
    QByteArray body;
};

// One GET on a network manager of its own, which is gone (and every connection with it) on return.
// Every status is an answer; redirects are not followed, so a portal's 302 stays a 302.
QCoro::Task<HttpOutcome> fetch(QUrl url, std::chrono::milliseconds timeout) {
    HttpOutcome out;
    // A fresh manager has no pooled connections, so the request cannot travel over one opened
    // before the network changed.
    auto nam = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply *reply = nam->get(request);
    OneShot gate;
    QObject::connect(reply, &QNetworkReply::finished, &gate, [&gate] { gate.finish(); });
    // The transfer limit ends a silent exchange; this one ends a trickling one.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &gate, [&gate] { gate.finish(); });
    // The overall limit is twice the transfer timeout: with 4 s of permitted silence, the exchange
    // ends after 8 s at the latest.
    limit.start(timeout * 2);
    co_await waitFor(gate);
    if (!reply->isFinished()) {
        // abort() emits finished again; the gate is already done, so the second finish does
        // nothing.
        reply->abort();
    } else {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The attribute is invalid when the exchange failed before a status line, and the outcome
        // then stays empty.
        if (status.isValid()) {
            out.status = status.toInt();
            out.body = reply->readAll();
        }
    }
    co_return out; // the manager takes the reply and its connection with it
}

// Every address of a name, or none after the limit.
QCoro::Task<QList<QHostAddress>> resolve(QString host, std::chrono::milliseconds limit) {
    OneShot gate;
    QList<QHostAddress> addresses;
    // The gate is the context object, so the callback, which writes to locals by reference, is not
    // called once the gate is gone.
    const int lookupId = QHostInfo::lookupHost(host, &gate, [&](const QHostInfo &info) {
        if (info.error() == QHostInfo::NoError) addresses = info.addresses();
        gate.finish();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &gate, [&gate] { gate.finish(); });
    timer.start(limit);
    co_await waitFor(gate);
    // Drops a lookup that outlasted the limit; after a finished one there is nothing left to
    // cancel.
    QHostInfo::abortHostLookup(lookupId);
    co_return addresses;
}

} // namespace

// Splits "host:port" at the last colon. "host:3478" gives port 3478; "host:0", "host:70000" and
// "host:abc" have no valid port, so the whole text stays the host and the default port is used.
StunServer DiagnosisSettings::parseStunServer(const QString &setting, quint16 defaultPort) {
    const QString text = setting.trimmed();
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // A colon in first place would leave an empty host, so it is not treated as a separator.
    if (colon > 0) {
        bool ok = false;
        const uint port = text.mid(colon + 1).toUInt(&ok);
        if (ok && port > 0 && port <= 65535) return {text.left(colon), quint16(port)};
    }
    return {text, defaultPort};
}

DiagnosisService::DiagnosisService(CustomerApi &api, QString deviceId, Timing timing, Settings settings)
    : m_api(&api), m_deviceId(std::move(deviceId)), m_timing(timing), m_settings(std::move(settings)) {
    // Only settings left empty are filled from the build configuration; values given by the caller
    // stay.
    if (m_settings.connectivityUrl.isEmpty()) m_settings.connectivityUrl = QUrl(BuildConfig::connectivityUrl());
    if (m_settings.echoUrl.isEmpty()) m_settings.echoUrl = QUrl(BuildConfig::probeEchoUrl());
    if (m_settings.dnsTestHost.isEmpty()) m_settings.dnsTestHost = BuildConfig::dnsTestHost();
    if (m_settings.stunServers.empty())
        m_settings.stunServers = {Settings::parseStunServer(BuildConfig::stunServer1(), 19302),
                                  Settings::parseStunServer(BuildConfig::stunServer2(), 3478)};
}

QString DiagnosisService::titleOf(int id) {
    switch (id) {
    case 1: return QStringLiteral("连通性与延迟");
    case 2: return QStringLiteral("出口一致性（TCP）");
    case 3: return QStringLiteral("DNS 解析");
    case 4: return QStringLiteral("UDP 出口（STUN）");
    }
    return {};
}

DiagStep DiagnosisService::runningStep(int id) {
    static const char *const details[] = {"正在检测连通性…", "正在核验出口…", "正在解析域名…", "正在检测 UDP 出口…"};
    // The range test guards the array index; an unknown id gets an empty detail, as it gets an
    // empty title.
    return verdict(id, DiagState::running, id >= 1 && id <= 4 ? QString::fromUtf8(details[id - 1]) : QString());
}

// Yields eight reports, two per check. The checks run one after another, and a failed one does not
// stop those after it.
QCoro::AsyncGenerator<DiagStep> DiagnosisService::run() {
    // Each report is a named value: it must outlive the suspension that hands it over.
    DiagStep step = runningStep(1);
    co_yield step;
    step = co_await checkConnectivity();
    co_yield step;
    step = runningStep(2);
    co_yield step;
    step = co_await checkEgressTcp();
    co_yield step;
    step = runningStep(3);
    co_yield step;
    step = co_await checkDns();
    co_yield step;
    step = runningStep(4);
    co_yield step;
    step = co_await checkUdp();
    co_yield step;
}

// Failures take precedence, even while the run is incomplete. Otherwise a list of exactly four
// counts as all passed, so steps must hold the latest report of each check and not all eight
// reports of run().
QString DiagnosisService::summarize(const std::vector<DiagStep> &steps) {
    QStringList lines;
    for (const DiagStep &s : steps)
        if (s.state == DiagState::fail)
            lines << QStringLiteral("· ") + s.title + QStringLiteral("：") + s.detail;
    if (!lines.isEmpty()) return lines.join(QLatin1Char('\n'));
    if (steps.size() == 4)
        return QStringLiteral("全部通过——线路正常。若仍无法访问，问题大概率在您的本地网络或目标网站。");
    return QStringLiteral("检测进行中…");
}

// Gives three outcomes: true for a match, false for a mismatch, and empty when the API failed or
// threw. The strings are taken by value so that they live in the coroutine across its suspension.
QCoro::Task<std::optional<bool>> DiagnosisService::verify(CustomerApi *api, QString deviceId, QString ip) {
    try {
        const auto result = co_await api->verifyEgress(deviceId, ip);
        if (!result.ok() || !result.hasData()) co_return std::nullopt;
        const auto &data = *result.data();
        const auto match = data.is_object() ? data.find("match") : data.end();
        // A success that carries no boolean verdict judges nothing.
        if (match == data.end() || !match->is_boolean()) co_return std::nullopt;
        co_return match->get<bool>();
    } catch (...) {
        co_return std::nullopt;
    }
}

// Accepts a JSON object with a string "ip", or plain text containing a dotted IPv4 address.
std::optional<QString> DiagnosisService::echoAddress(const QByteArray &body) {
    // With exceptions turned off, a parse failure gives a discarded value, which is not an object
    // and so falls through to the text path.
    const auto json = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (json.is_object()) {
        const auto ip = json.find("ip");
        // An object without a usable "ip" is final; its text is not searched for something that
        // looks like an address.
        if (ip == json.end() || !ip->is_string()) return std::nullopt;
        const QString text = QString::fromStdString(ip->get<std::string>()).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    // Meaningful only after the conversion to QString above, which is what runs the decoder. A
    // sequence cut off at the end counts as an error too.
    if (decoder.hasError()) return std::nullopt;
    static const QRegularExpression quad(QStringLiteral("(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})"));
    const auto m = quad.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

QCoro::Task<DiagStep> DiagnosisService::checkConnectivity() {
    QElapsedTimer took;
    took.start();
    HttpOutcome answer;
    try {
        answer = co_await fetch(m_settings.connectivityUrl, m_timing.connectivityTimeout);
    } catch (...) {
    }
    // Covers the whole fetch, name lookup and connection included, and not just a round trip.
    const qint64 elapsed = took.elapsed();
    // A 200 that carries a page is a captive portal's login, not the open Internet.
    if (answer.status == 204 || (answer.status == 200 && answer.body.isEmpty()))
        co_return verdict(1, DiagState::pass, QStringLiteral("网络通畅 · %1ms").arg(elapsed));
    co_return verdict(1, DiagState::fail, QStringLiteral("无法访问外网·请检查连接是否开启"), DiagFix::guideNetwork,
                      QStringLiteral("本地网络似乎不通，可按引导排查"));
}

QCoro::Task<DiagStep> DiagnosisService::checkEgressTcp() {
    std::optional<QString> ip;
    try {
        const HttpOutcome answer = co_await fetch(egress::requestUrl(egress::EndpointKind::echo, m_settings.echoUrl),
                                                  m_timing.echoTimeout);
        // Any status will do; what counts is whether the body yields an address.
        if (answer.status) ip = echoAddress(answer.body);
    } catch (...) {
    }
    // A silent or unreadable echo service says nothing about the egress, so no repair is offered;
    // only an explicit false from the API leads to that.
    if (!ip) co_return cannotJudge(2);
    const std::optional<bool> match = co_await verify(m_api, m_deviceId, *ip);
    if (!match) co_return cannotJudge(2);
    if (*match) co_return verdict(2, DiagState::pass, QStringLiteral("出口一致 · 您的专属线路工作正常"));
    co_return verdict(2, DiagState::fail, QStringLiteral("出口与分配不符·可一键修复"), DiagFix::reheal,
                      QStringLiteral("检测到线路波动，可一键为您恢复"));
}

QCoro::Task<DiagStep> DiagnosisService::checkDns() {
    QList<QHostAddress> addresses;
    try {
        addresses = co_await resolve(m_settings.dnsTestHost, m_timing.dnsTimeout);
    } catch (...) {
    }
    // Any address counts, IPv6 included; whether it can be reached is not tested here.
    if (!addresses.isEmpty()) co_return verdict(3, DiagState::pass, QStringLiteral("域名解析正常"));
    co_return verdict(3, DiagState::fail, QStringLiteral("域名解析失败·DNS 可能异常"), DiagFix::guideDns,
                      QStringLiteral("域名解析异常，可按引导切换 DNS"));
}

QCoro::Task<DiagStep> DiagnosisService::checkUdp() {
    const std::optional<QString> ip = co_await stunMappedIp();
    // Unlike the TCP check, a missing address is a finding here: no server answered over UDP, so
    // the report points to the local network.
    if (!ip)
        co_return verdict(4, DiagState::fail, QStringLiteral("UDP 不可达·部分应用可能受限"), DiagFix::guideNetwork,
                          QStringLiteral("UDP 受限，可能是本地防火墙或网络限制"));
    const std::optional<bool> match = co_await verify(m_api, m_deviceId, *ip);
    if (!match) co_return cannotJudge(4);
    if (*match) co_return verdict(4, DiagState::pass, QStringLiteral("UDP 出口一致 · 视频/实时应用无忧"));
    co_return verdict(4, DiagState::fail, QStringLiteral("UDP 出口异常·可一键修复"), DiagFix::reheal,
                      QStringLiteral("检测到 UDP 出口异常，可一键为您恢复"));
}

QCoro::Task<std::optional<QString>> DiagnosisService::stunMappedIp() {
    // Servers are asked in order, two attempts each, and the first address ends the search; two
    // servers mean at most four queries. Each attempt resolves the name again and uses a new
    // socket and transaction id.
    for (const StunServer &server : m_settings.stunServers)
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::optional<QString> ip = co_await stunQuery(server.host, server.port, m_timing);
            if (ip) co_return ip;
        }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DiagnosisService::stunQuery(QString host, quint16 port, Timing timing) {
    try {
        // The socket is IPv4 only, so the first IPv4 address of the name is the one asked.
        QHostAddress target;
        const QList<QHostAddress> addresses = co_await resolve(host, timing.stunResolveTimeout);
        for (const QHostAddress &a : addresses)
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                target = a;
                break;
            }
        if (target.isNull()) co_return std::nullopt;

        // Passed to the parser with each datagram, so that an answer can be matched to this
        // request.
        const QByteArray transactionId = stun::newTransactionId();
        QUdpSocket socket;
        // Port 0 lets the system choose a free local port.
        if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) co_return std::nullopt;
        // Declared after the socket and therefore destroyed before it, which cuts the connections
        // below before the socket goes away.
        OneShot gate;
        std::optional<QString> mapped;
        QObject::connect(&socket, &QUdpSocket::readyRead, &gate, [&] {
            // A datagram that yields no address is dropped and the wait goes on until a usable one
            // arrives or the timer fires.
            while (!gate.done && socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram();
                if (auto ip = stun::parseResponse(datagram.data(), transactionId)) {
                    mapped = ip;
                    gate.finish();
                }
            }
        });
        // A socket error ends the wait early with no address, which leaves the next attempt to
        // stunMappedIp.
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &gate, [&gate] { gate.finish(); });
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &gate, [&gate] { gate.finish(); });
        timer.start(timing.stunAnswerTimeout);
        // Sent once: there is no retransmission inside an attempt.
        if (socket.writeDatagram(stun::buildRequest(transactionId), target, port) < 0) co_return std::nullopt;
        co_await waitFor(gate);
        timer.stop();
        socket.close();
        // Still empty if the timer or an error finished the gate first.
        co_return mapped;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace tavro

#include "diagnosis_service.moc"
