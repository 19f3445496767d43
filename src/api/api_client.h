#pragma once
// The one HTTP client to the backend. Every status is an answer; only a failure without an answer
// raises ApiError. The authentication hook adds the bearer token, and on a 401 exchanges the
// refresh token once and repeats the request (marked __jwt_retried). Credentials never follow a
// redirect to another origin, a request other than GET is never sent twice by the HTTP stack, and
// answers read into memory are capped.
#include "api/api_error.h"
#include "api/cancel_token.h"
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace tavro {

class TokenStorage;

using TextPairs = QList<QPair<QString, QString>>;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One part of a multipart form. The content is held in memory, or streamed from `filePath` at each
// send (uploads are not read into memory whole), so the body can be built again for a repeated request.
struct MultipartPart {
    QByteArray name;
    QString fileName;      // empty for a plain field
    QByteArray contentType; // empty: application/octet-stream for files, none for fields
    QByteArray data;
    QString filePath;       // when set: the content is this file's, read while sending (data unused)
};

struct ApiRequest {
    QByteArray method = "GET";
    QString path;             // relative to the base URL ("/api/v1/...") or an absolute URL
    TextPairs query;          // appended to the path, percent-encoded
    HeaderList headers;       // extra headers; Authorization is set by the hook
    QByteArray contentType;   // the content-type header (multipart: set with its boundary on send)
    QByteArray body;          // used when multipart is empty
    std::vector<MultipartPart> multipart;
    // Per-request receive limit instead of the client's (update check, download).
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // Marks the one repetition after a token refresh (the __jwt_retried entry).
    bool jwtRetried = false;
    // When set, cancelling it aborts the request (ApiError of kind local, "已取消").
    std::shared_ptr<CancelToken> cancel;

    static ApiRequest get(QString path, TextPairs query = {});
    // application/x-www-form-urlencoded; keys and values percent-encoded.
    static ApiRequest form(QString path, const TextPairs &fields);
    // application/json
    static ApiRequest json(QString path, const nlohmann::json &object);
    static ApiRequest multipartForm(QString path, std::vector<MultipartPart> parts);

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    void setHeader(const QByteArray &name, const QByteArray &value);
};

struct ApiResponse {
    int status = 0;
    QByteArray rawBody;
    QByteArray contentType;
    HeaderList headers;
    // The body as decoded: the JSON value for a JSON answer that parses, otherwise the text as a
    // JSON string; null for an empty body.
    nlohmann::json body;
    bool isJson = false;
};

class ApiClient : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds connect{15000}; // until the request is on the wire
        std::chrono::milliseconds receive{20000}; // longest silence while waiting for the answer
    };
    using ProgressFn = std::function<void(qint64 received, qint64 total)>;
    // Longest answer read into memory; a larger one fails as a bad answer (downloads stream to disk).
    static constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

    // baseUrl empty: BuildConfig::backendUrl().
    ApiClient(std::shared_ptr<TokenStorage> tokens, std::function<void()> onForceLogout,
              QObject *parent = nullptr);
    ApiClient(std::shared_ptr<TokenStorage> tokens, std::function<void()> onForceLogout, Timing timing,
              QUrl baseUrl = {}, QObject *parent = nullptr);
    ~ApiClient() override;

    // Sends through the authentication hook. Throws ApiError when no answer arrives.
    QCoro::Task<ApiResponse> send(ApiRequest request);
    // Streams the answer body into filePath (replaced) with progress; the hook applies as for send.
    // Throws ApiError when the transfer fails; the partial file is removed then.
    QCoro::Task<ApiResponse> download(ApiRequest request, QString filePath, ProgressFn onProgress = {});

    TokenStorage &tokenStorage() const { return *m_tokens; }
    const QUrl &baseUrl() const { return m_baseUrl; }
    const Timing &timing() const { return m_timing; }
    QNetworkAccessManager &network() const { return *m_nam; }
    // Wiring that cannot be done at construction (the controller is made after the client).
    void setOnForceLogout(std::function<void()> fn) { m_onForceLogout = std::move(fn); }

    // The resolved URL of a request (base URL + path + query).
    QUrl urlFor(const ApiRequest &request) const;

signals:
    void refreshFinished(bool ok);

private:
    static bool isPublic(const QString &path);
    QCoro::Task<bool> tryRefresh(); // concurrent calls share one exchange
    QCoro::Task<bool> runRefresh();
    QCoro::Task<ApiResponse> sendWithHook(ApiRequest request, QString filePath, ProgressFn onProgress);
    // One HTTP exchange, no hook. Throws ApiError when no complete answer arrives.
    QCoro::Task<ApiResponse> transfer(QNetworkAccessManager *nam, ApiRequest request, QString filePath,
                                      ProgressFn onProgress);
    bool sameOrigin(const QUrl &url) const;

    std::shared_ptr<TokenStorage> m_tokens;
    std::function<void()> m_onForceLogout;
    Timing m_timing;
    QUrl m_baseUrl;
    QNetworkAccessManager *m_nam;
    bool m_refreshRunning = false;
};

} // namespace tavro
