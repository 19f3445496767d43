// The backend client through real HTTP on loopback: the bearer hook, refresh and repetition after a
// 401, forced sign-out, joined refreshes, and every kind of bad answer or missing answer.
#include "api/api_client.h"
#include "api/host_pins.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "memory_secure_store.h"
#include "model/customer.h"
#include "model/quota.h"
#include "model/wallet.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace tavro;
using namespace tavro::fakes;
using tavro::test::waitOrThrow;

namespace {
const QString kPhone = QStringLiteral("13800000000");
const QString kQuota = QStringLiteral("/api/v1/customer/quota");
const QString kRefresh = QStringLiteral("/api/v1/customer/token/refresh");

// Turns a typed result into a plain bool, so tasks of different T can be handled alike. The task
// is taken by value and moved into the coroutine, which therefore owns it until it finishes. An
// exception from the inner task passes through to whoever awaits the outer one.
template <typename T>
QCoro::Task<bool> okOf(QCoro::Task<Result<T>> task) {
    const auto r = co_await std::move(task);
    co_return r.ok();
}
} // namespace

// Every test function, and every data row, gets a fresh environment, fake backend, secure store
// and client from init(). Tests steer the backend with faults and token expiry, call through api
// or client, then compare three records: the backend's request log, the values in the store and
// the forcedLogouts counter.
class ApiClientTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestEnv> env;
    std::unique_ptr<FakeBackend> backend;
    // Shared with the client's TokenStorage, so a test can plant or inspect tokens directly. It
    // outlives a client replaced by makeClient(), and a new client finds the tokens of the
    // previous one.
    std::shared_ptr<MemorySecureStore> store;
    std::unique_ptr<ApiClient> client;
    // Built on *client, so it has to go before the client is replaced or destroyed.
    std::unique_ptr<CustomerApi> api;
    // Incremented by the sign-out callback that makeClient() hands to the client. Tests compare it
    // with 0 or 1 to tell a forced sign-out from an ordinary failure.
    int forcedLogouts = 0;

    // Replaces the client and the API on top of it while keeping the store and the backend. The
    // backend must already be listening, because its base URL is read here.
    void makeClient(ApiClient::Timing timing = {}) {
        api.reset();
        client = std::make_unique<ApiClient>(std::make_shared<TokenStorage>(store), [this] { ++forcedLogouts; }, timing,
                                             QUrl(backend->baseUrl()));
        api = std::make_unique<CustomerApi>(*client);
    }
    // Signs in through the real login route, so the store holds a pair the backend knows. The log
    // is cleared afterwards, which lets tests count requests from zero; the redirect test relies
    // on this when it expects exactly one login request.
    void signIn() {
        const auto r = waitOrThrow(api->login(kPhone, QStringLiteral("demo1234")));
        QVERIFY(r.ok());
        backend->clearLog();
    }
    // Reads the store directly and not through the client. A missing key gives an empty string, so
    // tests for removal use contains() instead.
    QString stored(const char *key) const { return store->values.value(QString::fromLatin1(key)); }

private slots:
    // QtTest runs this before each row. The backend is started before makeClient(), since the
    // client needs its final address.
    void init() {
        env = std::make_unique<test::TestEnv>();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        store = std::make_shared<MemorySecureStore>();
        forcedLogouts = 0;
        makeClient();
    }
    // Tears down from the top: the API, then the client, then the server they talk to, and last
    // the environment with its files.
    void cleanup() {
        api.reset();
        client.reset();
        backend.reset();
        env.reset();
    }

    void signInNeverCarriesAuthorization() {
        // Plants a token before signing in. Without it the missing header would prove nothing,
        // because there would be nothing to send.
        store->values.insert(QStringLiteral("tavro_access_token"), QStringLiteral("stale-token"));
        const auto r = waitOrThrow(api->login(kPhone, QStringLiteral("demo1234")));
        QVERIFY(r.ok());
        const auto login = backend->requestsTo(QStringLiteral("/api/v1/customer/login"));
        QCOMPARE(login.size(), 1);
        QVERIFY(!login[0].hasHeader("authorization"));
        // Stored before the call answered, and used from the next request on.
        QCOMPARE(stored("tavro_access_token"), r.data()->access);
        QCOMPARE(stored("tavro_refresh_token"), r.data()->refresh);
        QVERIFY(waitOrThrow(api->quota()).ok());
        // The header must equal the token from the login answer, which also shows that the planted
        // one was replaced.
        QCOMPARE(backend->requestsTo(kQuota).at(0).header("authorization"), "Bearer " + r.data()->access.toUtf8());
    }

    // The bearer is left out when a path ends with a public path, whatever precedes it. The
    // backend has no such proxied route and answers 404, which send() returns as a response and
    // does not raise; only the logged headers matter here.
    void pathEndingWithPublicPathIsPublic() {
        signIn();
        const auto resp = waitOrThrow(client->send(ApiRequest::get(QStringLiteral("/proxy/api/v1/app/version"))));
        QCOMPARE(resp.status, 404);
        QVERIFY(!backend->requestsTo(QStringLiteral("/proxy/api/v1/app/version")).at(0).hasHeader("authorization"));
        // Any other path carries the token.
        waitOrThrow(client->send(ApiRequest::get(QStringLiteral("/api/v1/app/version/x"))));
        // This path contains the public path but has one more segment after it, so a match
        // anywhere in the string would wrongly drop the header.
        QVERIFY(backend->requestsTo(QStringLiteral("/api/v1/app/version/x")).at(0).hasHeader("authorization"));
    }

    void wrongPasswordPassesWithoutRefresh() {
        // With a refresh token at hand a refresh would be possible, so the zero count below shows
        // that a 401 from the login route is not taken for an expired session.
        store->values.insert(QStringLiteral("tavro_refresh_token"), QStringLiteral("rt"));
        const auto r = waitOrThrow(api->login(kPhone, QStringLiteral("wrong-pass")));
        QVERIFY(!r.ok());
        QCOMPARE(r.http(), 401);
        QCOMPARE(r.code().value_or(QString()), QStringLiteral("ERR_LOGIN"));
        QCOMPARE(backend->countTo(kRefresh), 0);
        QCOMPARE(forcedLogouts, 0);
    }

    // Follows the whole recovery: the first quota request gets 401, one refresh is sent, the new
    // pair is stored, and the quota request is repeated with the new token. The caller sees only
    // the final 200.
    void expiredAccessIsRefreshedAndRepeated() {
        signIn();
        // Both old tokens are copied now because the refresh overwrites them in the store.
        const QString oldAccess = stored("tavro_access_token");
        const QString oldRefresh = stored("tavro_refresh_token");
        backend->expireAccessTokens();
        const auto r = waitOrThrow(api->quota());
        QVERIFY(r.ok());
        QCOMPARE(r.http(), 200);
        QVERIFY(r.data()->quotaTotalMb > 0);
        QCOMPARE(backend->countTo(kRefresh), 1);
        const auto refresh = backend->requestsTo(kRefresh).at(0);
        QCOMPARE(refresh.contentType, QByteArray("application/x-www-form-urlencoded"));
        // The refresh token is the only form field, and the expired bearer is not sent along with
        // it.
        QCOMPARE(refresh.formKeys(), QStringList{"refresh"});
        QCOMPARE(refresh.formValue("refresh"), oldRefresh);
        QVERIFY(!refresh.hasHeader("authorization"));
        const auto quota = backend->requestsTo(kQuota);
        QCOMPARE(quota.size(), 2);
        QCOMPARE(quota[0].status, 401);
        QCOMPARE(quota[1].status, 200);
        // Compared with the store and not with a fixed value, so the repetition must use the very
        // token that the refresh saved.
        QCOMPARE(quota[1].header("authorization"), "Bearer " + stored("tavro_access_token").toUtf8());
        QVERIFY(stored("tavro_access_token") != oldAccess);
        QVERIFY(stored("tavro_refresh_token") != oldRefresh);
        QVERIFY(backend->isRefreshTokenUsable(stored("tavro_refresh_token")));
        // Refresh tokens are used up by a refresh. A client that kept the old one would fail at
        // its next expiry.
        QVERIFY(!backend->isRefreshTokenUsable(oldRefresh));
        QCOMPARE(forcedLogouts, 0);
    }

    // Each row is a different way for the refresh to bring no usable pair. The second column is
    // the number of refresh requests the backend should see; it is 0 only where there is no token
    // to send.
    void refusedRefreshSignsOut_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("refreshRequests");
        QTest::newRow("refresh token revoked") << "revoked" << 1;
        QTest::newRow("200 but ok false") << "okFalse" << 1;
        // The answer says ok and has an access token, yet half a pair must count as a refusal.
        QTest::newRow("data.refresh missing") << "noRefresh" << 1;
        QTest::newRow("refresh answer is html") << "html" << 1;
        // The transport never sends the refresh (a POST) a second time, even when the connection
        // closes before any answer byte.
        QTest::newRow("refresh request dropped") << "dropped" << 1;
        QTest::newRow("no refresh token stored") << "none" << 0;
    }
    // Whatever the cause, the outcome is the same: one forced sign-out, both tokens removed and
    // the original 401 handed to the caller. The tokens expire after signIn(), so the wallet
    // request is the one that starts the refresh.
    void refusedRefreshSignsOut() {
        QFETCH(QString, how);
        QFETCH(int, refreshRequests);
        signIn();
        backend->expireAccessTokens();
        if (how == "revoked")
            backend->revokeRefreshTokens();
        else if (how == "okFalse")
            backend->setFault(kRefresh, Fault::rawBody(R"({"ok":false,"msg":"no"})"));
        else if (how == "noRefresh")
            backend->setFault(kRefresh, Fault::rawBody(R"({"ok":true,"data":{"access":"a"}})"));
        else if (how == "html")
            backend->setFault(kRefresh, Fault::html(200));
        else if (how == "dropped")
            backend->setFault(kRefresh, Fault::dropped());
        else
            store->values.remove(QStringLiteral("tavro_refresh_token"));

        const auto r = waitOrThrow(api->wallet());
        QVERIFY(!r.ok());
        // The caller gets the wallet's own 401 as a result. Even in the dropped row the failure of
        // the refresh is not raised as an exception.
        QCOMPARE(r.http(), 401);
        QCOMPARE(r.code().value_or(QString()), QStringLiteral("ERR_AUTH"));
        QCOMPARE(backend->countTo(kRefresh), refreshRequests);
        // One request means the wallet call was not repeated, since there was no new token to
        // repeat it with.
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/customer/wallet")), 1);
        QCOMPARE(forcedLogouts, 1);
        QVERIFY(!store->values.contains(QStringLiteral("tavro_access_token")));
        QVERIFY(!store->values.contains(QStringLiteral("tavro_refresh_token")));
    }

    // Refresh tokens work once, so three separate refreshes would spoil each other: the first uses
    // up the token that the other two would send. The calls must instead wait for one refresh and
    // then each repeat with its result.
    void concurrent401sShareOneRefresh() {
        signIn();
        backend->expireAccessTokens();
        backend->setFault(kRefresh, Fault::delayed(100)); // every 401 arrives while it runs
        // A QCoro task starts running when it is called, so all three requests are under way
        // before the first wait below.
        auto a = okOf(api->quota());
        auto b = okOf(api->wallet());
        auto c = okOf(api->me());
        // Waiting for the first task runs the event loop, which moves the other two along as well.
        // The order of the waits therefore does not matter.
        QVERIFY(waitOrThrow(std::move(a)));
        QVERIFY(waitOrThrow(std::move(b)));
        QVERIFY(waitOrThrow(std::move(c)));
        QCOMPARE(backend->countTo(kRefresh), 1);
        QCOMPARE(forcedLogouts, 0);
        QVERIFY(backend->isRefreshTokenUsable(stored("tavro_refresh_token")));
    }

    // The refresh succeeds but the repeated request gets no answer. The caller then receives the
    // first 401 as a result and no connection error.
    void repeatThatCannotBeSentPassesFirst401() {
        signIn();
        backend->expireAccessTokens();
        Fault f = Fault::dropped();
        f.skip = 1; // the first request answers 401; the repetition (and the transport's resend) is dropped
        backend->setFault(kQuota, f);
        const auto r = waitOrThrow(api->quota());
        QVERIFY(!r.ok());
        QCOMPARE(r.http(), 401);
        QCOMPARE(backend->countTo(kRefresh), 1);
        // The session itself is good after the refresh, so a lost repetition must not sign the
        // user out.
        QCOMPARE(forcedLogouts, 0);
        QVERIFY(backend->isRefreshTokenUsable(stored("tavro_refresh_token"))); // the new pair stays
    }

    // A call is refreshed and repeated at most once. If the new token is refused as well, the
    // second 401 goes to the caller, which rules out an endless loop of refresh and repetition.
    void repeated401IsPassedOn() {
        signIn();
        backend->expireAccessTokens();
        Fault f = Fault::withStatus(401);
        // The first request passes the fault and gets the backend's own 401 for the expired token.
        // The fault then answers the repetition, although that one carries a valid token.
        f.skip = 1;
        backend->setFault(kQuota, f);
        const auto r = waitOrThrow(api->quota());
        QCOMPARE(r.http(), 401);
        QCOMPARE(backend->countTo(kRefresh), 1);
        QCOMPARE(backend->countTo(kQuota), 2);
        QCOMPARE(forcedLogouts, 0);
    }

    // A body read from a file is used up by the first attempt, so the repetition has to build it
    // again from the start. Both logged uploads are checked for the full content.
    void multipartIsRepeatedWhole() {
        signIn();
        backend->expireAccessTokens();
        const QString path = env->root() + QStringLiteral("/licence.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 3000 filler bytes followed by line breaks and a line that looks like a part separator. A
        // body split at the wrong place would come out shorter or with more than one part.
        const QByteArray content = QByteArray(3000, 'x') + "%PDF\r\n--boundary-lookalike\r\n";
        f.write(content);
        // Closing flushes the bytes to disk before the client opens the file by its path.
        f.close();
        const auto r = waitOrThrow(api->kycUpload(path, QStringLiteral("licence.pdf")));
        QVERIFY(r.ok());
        const auto uploads = backend->requestsTo(QStringLiteral("/api/v1/customer/kyc/upload"));
        // The first upload is the one answered with 401, the second is the repetition after the
        // refresh.
        QCOMPARE(uploads.size(), 2);
        for (const auto &u : uploads) {
            QCOMPARE(u.parts.size(), 1);
            QCOMPARE(u.parts[0].name, QByteArray("entity_doc"));
            QCOMPARE(u.parts[0].fileName, QStringLiteral("licence.pdf"));
            QCOMPARE(u.parts[0].data, content);
        }
        QVERIFY(uploads[1].contentType.startsWith("multipart/form-data; boundary="));
    }

    // The rows fall into two groups. A body that is not a JSON object gives a failed result with
    // its HTTP status. A JSON object with wrongly typed fields, or no complete answer at all,
    // raises an ApiError of the given kind.
    void badAnswers_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("http");      // the result's http, or -1 when an error is raised
        QTest::addColumn<int>("errorKind"); // ApiError::Kind when raised
        // Only a filler for rows that return a result; the test reads errorKind in the catch
        // branch alone.
        const int noError = -1;
        QTest::newRow("html error page") << "html" << 502 << noError;
        QTest::newRow("malformed json") << "malformed" << 200 << noError;
        QTest::newRow("array instead of object") << "array" << 200 << noError;
        // The message is a number inside an otherwise valid object. It raises an error although
        // the status is 500 and ok is false.
        QTest::newRow("number where text belongs") << "numberMsg" << -1 << int(ApiError::Kind::badAnswer);
        QTest::newRow("payload of the wrong type") << "badPayload" << -1 << int(ApiError::Kind::badAnswer);
        QTest::newRow("data not an object") << "dataText" << -1 << int(ApiError::Kind::badAnswer);
        QTest::newRow("dropped connection") << "dropped" << -1 << int(ApiError::Kind::connection);
        QTest::newRow("truncated transfer") << "truncated" << -1 << int(ApiError::Kind::interrupted);
        QTest::newRow("hang -> receive limit") << "hang" << -1 << int(ApiError::Kind::timeout);
        QTest::newRow("nobody listening") << "refused" << -1 << int(ApiError::Kind::connection);
    }
    void badAnswers() {
        QFETCH(QString, kind);
        QFETCH(int, http);
        QFETCH(int, errorKind);
        // Short limits let the hanging row end in a timeout quickly. The client is replaced before
        // signIn(), so sign-in and the tested request use the same one.
        makeClient(ApiClient::Timing{std::chrono::milliseconds(2000), std::chrono::milliseconds(300)});
        signIn();
        // The faults are set after signing in and on the quota path only, so exactly one kind
        // applies to the request under test.
        if (kind == "html") backend->setFault(kQuota, Fault::html(502));
        if (kind == "malformed") backend->setFault(kQuota, Fault::malformedJson());
        if (kind == "array") backend->setFault(kQuota, Fault::jsonArray());
        if (kind == "numberMsg") backend->setFault(kQuota, Fault::rawBody(R"({"ok":false,"msg":500})", "application/json", 500));
        if (kind == "badPayload") backend->setFault(kQuota, Fault::rawBody(R"({"ok":true,"data":{"quota_total_mb":"lots"}})"));
        if (kind == "dataText") backend->setFault(kQuota, Fault::rawBody(R"({"ok":true,"data":"quota"})"));
        if (kind == "dropped") backend->setFault(kQuota, Fault::dropped());
        if (kind == "truncated") backend->setFault(kQuota, Fault::truncated());
        if (kind == "hang") backend->setFault(kQuota, Fault::hung());
        if (kind == "refused") {
            // The address is copied first, because the backend is destroyed on the next line.
            const QUrl dead(backend->baseUrl());
            backend.reset(); // the port is free again, nobody answers
            api.reset();
            // This client keeps the old address, where the connection is now refused. It shares
            // the same store, so it still has the tokens from signIn().
            client = std::make_unique<ApiClient>(std::make_shared<TokenStorage>(store), [] {}, ApiClient::Timing{}, dead);
            api = std::make_unique<CustomerApi>(*client);
        }
        try {
            const auto r = waitOrThrow(api->quota());
            // A row that expects an exception fails here if a result comes back, and the text of
            // that result is printed. The catch branch makes the opposite check.
            QVERIFY2(http >= 0, qPrintable(r.toString()));
            QVERIFY(!r.ok());
            QCOMPARE(r.http(), http);
            // The client supplies this text itself for any body that is not a JSON object, so a
            // 502 error page and a 200 with an array read the same to the user.
            QCOMPARE(r.msg(), QStringLiteral("响应体非 JSON 对象"));
            QVERIFY(!r.data());
        } catch (const ApiError &e) {
            QVERIFY2(http < 0, qPrintable(e.text()));
            QCOMPARE(int(e.kind()), errorKind);
            QVERIFY(!e.text().isEmpty());
        }
        // None of these answers says anything about the session, so no row may end in a forced
        // sign-out.
        QCOMPARE(forcedLogouts, 0);
    }

    void bearerOnlyToOwnOrigin() {
        signIn();
        // A second server running at the same time has a different address, which makes it a
        // different origin for the client.
        FakeBackend other(false);
        QVERIFY(other.start());
        other.setUpdate(QStringLiteral("0.2.0"), 2, QByteArray(100000, 'z'));
        const QString target = env->root() + QStringLiteral("/pkg.zip");
        qint64 lastReceived = 0;
        const auto resp = waitOrThrow(client->download(
            ApiRequest::get(other.baseUrl() + QStringLiteral("/downloads/TavroValdor_0.2.0.zip")), target,
            [&](qint64 received, qint64) { lastReceived = received; }));
        QCOMPARE(resp.status, 200);
        QCOMPARE(lastReceived, qint64(100000));
        // The hash is taken from the file on disk, so it checks what was written and not just what
        // was received.
        QCOMPARE(QCryptographicHash::hash(test::TestEnv::readFile(target), QCryptographicHash::Sha256).toHex(),
                 other.packageSha256Hex());
        QVERIFY(!other.requests().at(0).hasHeader("authorization"));
        // The backend's own download does carry it.
        waitOrThrow(client->download(ApiRequest::get(QStringLiteral("/downloads/TavroValdor_0.1.0.zip")), target));
        QVERIFY(backend->requestsTo(QStringLiteral("/downloads/TavroValdor_0.1.0.zip")).at(0).hasHeader("authorization"));
    }

    // Credentials (a password in the body, the refresh token, the bearer token) never follow a
    // redirect to another origin.
    void credentialsNeverFollowRedirectOffOrigin_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("sign-in") << QStringLiteral("/api/v1/customer/login");
        QTest::newRow("registration") << QStringLiteral("/api/v1/customer/register");
        QTest::newRow("password change") << QStringLiteral("/api/v1/customer/change_password");
        // The client sends this request by itself, so the test reaches it through an expired
        // access token.
        QTest::newRow("token refresh") << kRefresh;
    }
    void credentialsNeverFollowRedirectOffOrigin() {
        QFETCH(QString, path);
        signIn();
        FakeBackend other(false);
        QVERIFY(other.start());
        // Status 307 keeps the method and the body. A client that followed it would hand the whole
        // form, passwords included, to the other server.
        backend->setFault(path, Fault::redirect(307, (other.baseUrl() + path).toUtf8()));
        try {
            if (path == kRefresh) {
                backend->expireAccessTokens();
                // No failure is forced after this call. A refused refresh can end in a plain 401
                // result, so what counts are the request logs checked at the end.
                waitOrThrow(api->quota());
            } else {
                // One form with the fields of all three routes serves every direct row; the fault
                // answers before any of them could matter.
                waitOrThrow(client->send(ApiRequest::form(path, {{QStringLiteral("phone"), kPhone},
                                                                 {QStringLiteral("password"), QStringLiteral("demo1234")},
                                                                 {QStringLiteral("old_password"), QStringLiteral("demo1234")},
                                                                 {QStringLiteral("new_password"), QStringLiteral("demo5678")}})));
                QFAIL("a refused redirect is no answer");
            }
        } catch (const ApiError &e) {
            // A refused redirect is reported as a failed connection and not as an HTTP result.
            QCOMPARE(int(e.kind()), int(ApiError::Kind::connection));
        }
        // Gives a request that was wrongly sent to the other server time to arrive before its log
        // is read.
        QTest::qWait(100);
        QCOMPARE(other.requests().size(), 0);
        QCOMPARE(backend->countTo(path), 1);
    }

    // An answer read into memory is capped; a download streams to disk and may be larger.
    void oversizedAnswerFails() {
        signIn();
        // Just 1 KiB over the limit, so the test would notice if the cap were missing or clearly
        // higher.
        const qint64 big = ApiClient::kMaxAnswerBytes + 1024;
        // The body is well-formed JSON with a valid message, which leaves its size as the only
        // reason to reject it.
        backend->setFault(kQuota, Fault::rawBody(R"({"ok":true,"msg":")" + QByteArray(big, 'a') + R"("})"));
        try {
            waitOrThrow(api->quota());
            QFAIL("an oversized answer was accepted");
        } catch (const ApiError &e) {
            QCOMPARE(int(e.kind()), int(ApiError::Kind::badAnswer));
        }
        // The same number of bytes as above now arrives as a package. It must succeed, because the
        // cap does not apply to downloads.
        backend->setUpdate(QStringLiteral("0.2.0"), 2, QByteArray(big, 'z'));
        const QString target = env->root() + QStringLiteral("/pkg.zip");
        const auto resp = waitOrThrow(client->download(ApiRequest::get(QStringLiteral("/downloads/TavroValdor_0.2.0.zip")), target));
        QCOMPARE(resp.status, 200);
        QCOMPARE(QFileInfo(target).size(), big);
    }

    // A kept-alive connection closed just as a POST arrives: the HTTP stack must not send the POST
    // again (an order or a payment would be made twice); the caller sees a failure without answer.
    void postIsNeverSentTwice_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("upload"); // a multipart body with a file read while sending
        QTest::addColumn<int>("expected"); // requests of that method the server sees
        QTest::newRow("POST") << QByteArray("POST") << false << 1;
        QTest::newRow("file upload") << QByteArray("POST") << true << 1;
        QTest::newRow("GET is repeatable") << QByteArray("GET") << false << 2;
    }
    // A small hand-written HTTP server controls exactly when the connection closes. Connection 1
    // answers the warm-up and closes on the next request; any later connection answers normally. A
    // resend by the stack would thus succeed on connection 2 and raise the count to 2, as the GET
    // row expects.
    void postIsNeverSentTwice() {
        QFETCH(QByteArray, method);
        QFETCH(bool, upload);
        QFETCH(int, expected);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // Counts requests that start with the row's method, without the warm-up. That exception
        // matters in the GET row, where the warm-up is a GET too.
        int seen = 0;
        int connections = 0;
        // The body {"ok":true} is 11 bytes long. The length must match exactly, or the client
        // would wait for more or leave bytes on the kept-alive connection.
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                              "Connection: keep-alive\r\n\r\n{\"ok\":true}";
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                const int index = ++connections;
                // Buffer and counter belong to one connection. They are shared pointers held by
                // the handler because this lambda returns long before the data arrives.
                auto buffer = std::make_shared<QByteArray>();
                auto served = std::make_shared<int>(0);
                connect(socket, &QTcpSocket::readyRead, socket, [&, socket, index, buffer, served] {
                    *buffer += socket->readAll();
                    // One readyRead may bring part of a request or more than one, so the loop
                    // takes complete requests off the buffer and returns as soon as the rest is
                    // incomplete.
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        const QByteArray head = buffer->left(end);
                        qsizetype length = 0;
                        // The prefix is 15 characters long. For "Content-Length: 8", mid(15)
                        // leaves " 8" with a trailing carriage return, which trimmed() removes,
                        // giving 8. Without such a header the length stays 0.
                        for (const QByteArray &line : head.split('\n'))
                            if (line.toLower().startsWith("content-length:"))
                                length = line.mid(15).trimmed().toLongLong();
                        // The 4 stands for the blank line after the head. With the form body
                        // plan=pro, 8 more bytes must be there; a file upload is counted only when
                        // its whole body has arrived.
                        if (buffer->size() < end + 4 + length)
                            return;
                        buffer->remove(0, end + 4 + length);
                        const bool probe = head.contains("/warm-up");
                        // Counting comes before the decision to close, so the request that gets no
                        // answer is included.
                        if (!probe && head.startsWith(method))
                            ++seen;
                        // The first connection serves the warm-up request, then closes on the next one.
                        if (index == 1 && ++*served > 1) {
                            socket->close();
                            return;
                        }
                        socket->write(ok);
                    }
                });
            }
        });
        makeClient(ApiClient::Timing{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
        // Opens the connection that the real request will reuse. Without it the request would go
        // out on a new connection and the closing case would not occur.
        QCOMPARE(waitOrThrow(client->send(ApiRequest::get(base + QStringLiteral("/warm-up")))).status, 200);
        ApiRequest request = method == "POST" ? ApiRequest::form(base + QStringLiteral("/api/v1/customer/orders"),
                                                                 {{QStringLiteral("plan"), QStringLiteral("pro")}})
                                              : ApiRequest::get(base + QStringLiteral("/api/v1/customer/quota"));
        if (upload) {
            const QString path = env->root() + QStringLiteral("/id-front.jpg");
            QFile file(path);
            // A large file makes sure the body is read from disk and sent in many pieces.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(200000, 'j')) == 200000);
            file.close();
            request = ApiRequest::multipartForm(base + QStringLiteral("/api/v1/customer/kyc/upload"),
                                                {{"kind", {}, {}, "front", {}}, {"file", QStringLiteral("id-front.jpg"), "image/jpeg", {}, path}});
        }
        try {
            const auto resp = waitOrThrow(client->send(request));
            // Only a resent request can get an answer here, so an answer is right for GET and
            // wrong for POST.
            QVERIFY2(method == "GET", "a POST was answered: the stack sent it again");
            QCOMPARE(resp.status, 200);
        } catch (const ApiError &e) {
            QVERIFY2(method == "POST", qPrintable(e.text()));
            QCOMPARE(int(e.kind()), int(ApiError::Kind::connection));
        }
        // Leaves time for a late resend to reach the server before the count is compared.
        QTest::qWait(200);
        QCOMPARE(seen, expected);
    }

    // A pinned host is reached by its address without a name lookup; the name stays in Host.
    void pinnedHostNeedsNoLookup() {
        const QUrl real(backend->baseUrl());
        const QString name = QStringLiteral("backend.tavro.invalid"); // never resolves
        // From here on the client connects to the real loopback address whenever the URL has this
        // name.
        hostpins::pin(name, QHostAddress(real.host()));
        client = std::make_unique<ApiClient>(std::make_shared<TokenStorage>(store), [] {}, ApiClient::Timing{},
                                             QUrl(QStringLiteral("http://%1:%2").arg(name).arg(real.port())));
        api = std::make_unique<CustomerApi>(*client);
        const auto r = waitOrThrow(api->login(kPhone, QStringLiteral("demo1234")));
        // The pin is shared by the whole process. It is removed before the first check, because a
        // failed QVERIFY leaves the function at once and the pin would stay for later tests.
        hostpins::unpin(name);
        QVERIFY(r.ok());
        const auto logged = backend->requestsTo(QStringLiteral("/api/v1/customer/login"));
        QVERIFY(!logged.isEmpty());
        QByteArray host;
        for (const auto &[k, v] : logged.last().headers)
            if (k == "host") host = v;
        // The Host header must show the name with the port, as the server would see it without a
        // pin.
        QCOMPARE(host, (name + QLatin1Char(':') + QString::number(real.port())).toUtf8());
        // Unpinned, the name is looked up again and goes nowhere.
        bool reached = false;
        // A failed lookup may end in an exception or in a failed result; both leave reached false.
        try {
            reached = waitOrThrow(api->login(kPhone, QStringLiteral("demo1234"))).ok();
        } catch (const ApiError &) {
        }
        QVERIFY(!reached);
        makeClient();
    }

    // The connection breaks in the middle of the package. The error must reach the caller, and no
    // partial file may stay where it could be taken for a finished one.
    void failedDownloadLeavesNoFile() {
        signIn();
        backend->setFault(QStringLiteral("/downloads/TavroValdor_0.1.0.zip"), Fault::truncated());
        const QString target = env->root() + QStringLiteral("/pkg.zip");
        QVERIFY_THROWS_EXCEPTION(ApiError, waitOrThrow(client->download(
                                               ApiRequest::get(QStringLiteral("/downloads/TavroValdor_0.1.0.zip")), target)));
        QVERIFY(!QFile::exists(target));
    }

    // "取消" aborts a stalled download: a local failure, and the partial file is gone.
    void cancelledDownloadLeavesNoFile() {
        signIn();
        // The server never finishes this answer, so the cancellation is what ends the download.
        backend->setFault(QStringLiteral("/downloads/TavroValdor_0.1.0.zip"), Fault::hung());
        const QString target = env->root() + QStringLiteral("/pkg.zip");
        ApiRequest request = ApiRequest::get(QStringLiteral("/downloads/TavroValdor_0.1.0.zip"));
        request.cancel = std::make_shared<CancelToken>();
        // Fires while the wait below runs the event loop, when the request is already under way.
        // The lambda holds its own share of the token, which keeps it alive until then.
        QTimer::singleShot(200, request.cancel.get(), [c = request.cancel] { c->cancel(); });
        try {
            waitOrThrow(client->download(request, target));
            QFAIL("a cancelled download finished");
        } catch (const ApiError &e) {
            // The kind is local, so callers can tell the user's own cancellation from a timeout or
            // a lost connection.
            QCOMPARE(int(e.kind()), int(ApiError::Kind::local));
        }
        QVERIFY(!QFile::exists(target));
    }
};

// Runs with a core application only: networking and timers need an event loop, but no display.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "test_api_client.moc"
