#pragma once
// Exit-IP probes: what this machine's traffic looks like from the Internet. Each fetch owns a
// short-lived network manager of its own; destroying or aborting it cancels whatever is pending.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tavro::egress {

enum class EndpointKind {
    trace, // CDN trace endpoint: text with a line "ip=<address>"
    echo,  // IP-echo service asked with format=json: {"ip": "<address>"} or plain text
};

// The first "ip=([0-9a-fA-F:.]+)" of the body, trimmed; nothing when absent, empty or not UTF-8.
std::optional<QString> parseTraceBody(const QByteArray &body);
// A JSON object: the text form of its "ip" (nothing when missing); text: the text trimmed
// (possibly empty); nothing for any other body.
std::optional<QString> parseEchoBody(const QByteArray &body);

// A dotted IPv4 quad outside the private, loopback, link-local and carrier-grade NAT ranges.
bool isPublicNonPrivate(const QString &ip);
// "a.b.x.x" for a dotted quad, "x.x.x.x" for anything else.
QString maskIp(const QString &ip);

// The request actually sent for an endpoint (the echo endpoint gets format=json).
QUrl requestUrl(EndpointKind kind, const QUrl &endpoint);

// One GET to one endpoint with its own network manager. The connect and receive limits are both
// `timeout`. finished() is emitted exactly once, never from inside start().
class ExitIpFetch : public QObject {
    Q_OBJECT
public:
    ExitIpFetch(EndpointKind kind, QUrl endpoint, std::chrono::milliseconds timeout,
                QObject *parent = nullptr);
    ~ExitIpFetch() override;

    void start();
    // Ends the fetch now with no answer (pending request aborted, manager closed).
    void abort();
    bool isDone() const { return m_done; }
    const std::optional<QString> &result() const { return m_result; }

signals:
    void finished();

private:
    void onReplyFinished();
    void finish(std::optional<QString> ip);
    void closeManager();

    EndpointKind m_kind;
    QUrl m_endpoint;
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager *m_nam = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_done = false;
    std::optional<QString> m_result;
};

// Both endpoints at once; the first non-empty answer wins and the loser is aborted. finished() is
// emitted once, never from inside start().
class ConcurrentProbe : public QObject {
    Q_OBJECT
public:
    ConcurrentProbe(QUrl traceUrl, QUrl echoUrl, std::chrono::milliseconds timeout, QObject *parent = nullptr);

    void start();
    void abort();
    bool isDone() const { return m_done; }
    const std::optional<QString> &result() const { return m_result; }

signals:
    void finished();

private:
    void onFetchFinished(ExitIpFetch *fetch);
    void finish(std::optional<QString> ip);

    ExitIpFetch *m_trace;
    ExitIpFetch *m_echo;
    bool m_done = false;
    std::optional<QString> m_result;
};

// Awaitable forms. `owner` parents the probe so that aborting owner's probes (shutdown) ends the
// wait early; the probe object is gone when the task returns.
QCoro::Task<std::optional<QString>> fetchExitIp(EndpointKind kind, QUrl endpoint,
                                                std::chrono::milliseconds timeout, QObject *owner);
QCoro::Task<std::optional<QString>> probeConcurrent(QUrl traceUrl, QUrl echoUrl,
                                                    std::chrono::milliseconds timeout, QObject *owner);
// Aborts every probe parented to owner.
void abortAll(QObject *owner);

} // namespace tavro::egress
