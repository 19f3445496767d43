#pragma once
// The backend as tests and the demo see it: every customer endpoint, the token refresh and the update
// manifest, over real HTTP on 127.0.0.1, with real state (accounts, rotating tokens, orders paid from
// the wallet, quota, devices with seats, exits per device), a request log and per-path faults.
#include "mini_http.h"
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tavro::fakes {

// One request as it arrived, for assertions on fields, encodings and headers.
struct LoggedRequest {
    struct Part {
        QByteArray name;
        QString fileName;
        QByteArray contentType;
        QByteArray data;
    };
    QByteArray method;
    QString path;        // decoded
    QByteArray rawPath;  // as sent (percent-encoded)
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QString, QString>> form; // when form-encoded
    nlohmann::json json;                 // when JSON (null otherwise)
    QList<Part> parts;                   // when multipart
    int status = 0;                      // what was answered (0: no answer)

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
    bool hasForm(const QString &key) const;
    QString formValue(const QString &key) const;
    QString queryValue(const QString &key) const;
    QStringList formKeys() const;
};

// A fault injected on one path (decoded, exact).
struct Fault {
    std::optional<int> status;      // replaces the answer's status
    std::optional<QByteArray> body; // replaces the answer's body
    QByteArray contentType = "application/json; charset=utf-8";
    int delayMs = 0;
    HttpResponse::Action action = HttpResponse::Action::respond;
    int skip = 0;   // requests to let through untouched first
    int times = -1; // requests it applies to after that; -1: until cleared
    QList<QPair<QByteArray, QByteArray>> headers; // added to the answer

    static Fault withStatus(int status);
    static Fault html(int status = 502);
    static Fault malformedJson(int status = 200);  // a JSON text cut off inside, with a correct length
    static Fault jsonArray(int status = 200);
    static Fault rawBody(QByteArray body, QByteArray contentType = "application/json; charset=utf-8", int status = 200);
    static Fault delayed(int ms);
    static Fault dropped();   // connection closed without an answer
    static Fault hung();      // connection kept open, never answered
    static Fault truncated(); // length announced, half the body sent, connection closed
    static Fault redirect(int status, QByteArray location); // e.g. 307 to another origin, empty body
};

struct DemoAccount {
    QString phone;
    QString password;
    QString name;
    QString about;
};

class FakeBackend : public QObject {
    Q_OBJECT
public:
    explicit FakeBackend(bool seedDemo = true, QObject *parent = nullptr);
    ~FakeBackend() override;

    bool start(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // ---- request log
    QList<LoggedRequest> requests() const { return m_log; }
    QList<LoggedRequest> requestsTo(const QString &path) const;
    int countTo(const QString &path) const { return int(requestsTo(path).size()); }
    void clearLog() { m_log.clear(); }

    // ---- faults
    void setFault(const QString &path, Fault fault);
    void clearFault(const QString &path) { m_faults.remove(path); }
    void clearFaults() { m_faults.clear(); }

    // ---- tokens
    void setAccessTtl(std::chrono::milliseconds ttl) { m_accessTtl = ttl; }
    void expireAccessTokens();                // every access token issued so far is now expired
    void revokeRefreshTokens();               // every refresh token issued so far is refused
    std::pair<QString, QString> issueTokens(const QString &phone); // a signed-in pair, without a request
    bool isRefreshTokenUsable(const QString &token) const;

    // ---- exits
    // The exit address given to lines assigned from now on and to every existing line and device.
    void setExitIp(const QString &ip);
    QString exitIp() const { return m_exitIp; }
    // One device's assigned exit (to make verify_egress disagree for that device only).
    void setDeviceExitIp(const QString &deviceId, const QString &ip);
    void setProfileServer(const QString &host, int port);
    // Tickets received from an account, oldest first.
    QStringList tickets(const QString &phone) const;

    // ---- update manifest and package (served at /downloads/<file>)
    void setUpdate(const QString &latest, int latestBuild, QByteArray package, const QString &notes = {},
                   bool mandatory = false);
    void setManifestOverride(std::optional<nlohmann::json> manifest) { m_manifestOverride = std::move(manifest); }
    QByteArray packageSha256Hex() const;
    // How the package is sent: in chunks of `bytes` every `intervalMs` (0: at once), with or
    // without announcing its size.
    void setDownloadPacing(int bytes, int intervalMs, bool announceSize = true) {
        m_paceBytes = bytes;
        m_paceMs = intervalMs;
        m_announceSize = announceSize;
    }

    // ---- accounts
    QList<DemoAccount> demoAccounts() const { return m_demo; }
    void addAccount(const QString &phone, const QString &password, const QString &name);
    void setBalance(const QString &phone, double yuan);
    double balance(const QString &phone) const;
    void setSeatLimit(const QString &phone, int seats);
    void setKycLimits(qint64 singleBytes, qint64 totalBytes);
    // ---- orders: pending -> paid (payment) -> shipped -> received (hardware) -> activated; cancelled
    // Moves an order to any status (false when there is no such order).
    bool setOrderStatus(const QString &orderNo, const QString &status);
    // The account's order numbers, oldest first.
    QStringList orderNos(const QString &phone) const;
    // A paid hardware order ships after this delay and is received after another (0: never on its own).
    void setShippingDelay(std::chrono::milliseconds delay) { m_shippingDelay = delay; }

    // The whole state of one account as JSON (assertions, debugging).
    nlohmann::json accountState(const QString &phone) const;

signals:
    void requestServed(const tavro::fakes::LoggedRequest &request);

private:
    struct Impl;
    HttpResponse handle(const HttpRequest &request);
    HttpResponse route(const LoggedRequest &request);
    HttpResponse routeAuthed(const LoggedRequest &request, qint64 accountId);
    void scheduleShipping(const QString &orderNo);

    std::unique_ptr<Impl> d;
    MiniHttpServer m_http;
    QList<LoggedRequest> m_log;
    QMap<QString, Fault> m_faults;
    int m_paceBytes = 0, m_paceMs = 0;
    bool m_announceSize = true;
    QMap<QString, int> m_faultHits;
    std::chrono::milliseconds m_accessTtl{15 * 60 * 1000};
    std::chrono::milliseconds m_shippingDelay{0};
    QString m_exitIp = QStringLiteral("203.0.113.45");
    QList<DemoAccount> m_demo;
    std::optional<nlohmann::json> m_manifestOverride;
};

} // namespace tavro::fakes
