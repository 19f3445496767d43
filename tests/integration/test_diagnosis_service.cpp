// The diagnosis service against loopback fakes: the connectivity endpoint, an IP-echo endpoint, the
// fake backend's exit verification, a STUN responder; name resolution of "localhost". Timings are
// scaled down; nothing leaves the machine.
#include "api/api_client.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "fake_connectivity.h"
#include "fake_stun.h"
#include "memory_secure_store.h"
#include "mini_http.h"
#include "model/profile.h"
#include "service/diagnosis/diagnosis_service.h"
#include "support/test_env.h"
#include <QElapsedTimer>
#include <QtTest>

using namespace tavro;
using namespace std::chrono_literals;
using fakes::FakeBackend;
using fakes::FakeConnectivity;
using fakes::FakeStunServer;
using fakes::Fault;

namespace {

// The echo endpoint, both STUN fakes and the backend all have to name this same address for a
// healthy run. World::echoBody and the egressTcp rows spell it out again as a literal, so a change
// here alone would turn the passing cases into mismatches.
const QString kExit = QStringLiteral("45.77.10.20");
// The profile fetch in World::start() registers this id, service() hands it to the diagnosis, and
// the mismatch cases give it another exit. All three must use the same value.
const QString kDevice = QStringLiteral("0c7e3f7a-2b1d-4e6f-9a8b-1c2d3e4f5a6b");
// Checks 2 and 4 both ask here, so a fault set on this path meets check 2 before check 4 in the
// same run.
const QString kVerifyPath = QStringLiteral("/api/v1/customer/verify_egress");

DiagnosisService::Timing fastTiming() {
    DiagnosisService::Timing t;
    t.connectivityTimeout = 400ms;
    // Must stay well above the 150 ms after which cancelDuringCheck2 raises its flag. Were it
    // shorter, the verdict of check 2 would arrive before the flag and further steps would be
    // collected.
    t.echoTimeout = 400ms;
    // Looser than the rest because the lookup of "localhost" goes through the machine's own
    // resolver, not a fake.
    t.dnsTimeout = 2000ms;
    t.stunResolveTimeout = 300ms;
    // Two silent servers with two attempts each cost 4 × 150 ms = 600 ms, which bounds the slowest
    // STUN cases.
    t.stunAnswerTimeout = 150ms;
    return t;
}

// Listens like the screen does: a cancelled listener drops the report that arrives and stops.
QCoro::Task<std::vector<DiagStep>> collect(std::shared_ptr<DiagnosisService> service, std::shared_ptr<bool> cancelled) {
    std::vector<DiagStep> out;
    // The flag is looked at when a step arrives, not in between, so a cancel takes effect at the
    // next report. Leaving the loop means the generator is not resumed, and that is what keeps
    // later checks from starting. The service is held by value, so it lives in this coroutine's
    // frame for as long as its steps are read.
    QCORO_FOREACH(const DiagStep &step, service->run()) {
        if (*cancelled) break;
        out.push_back(step);
    }
    co_return out;
}

// Every fake of one run, answering as a healthy line would until a test says otherwise.
struct World {
    // Declared first, so the environment is set up before the fakes and the token store and torn
    // down after them.
    test::TestEnv env;
    FakeBackend backend;
    FakeConnectivity connectivity;
    // The service is given stun1 first; stun2 gets its turn when stun1 has brought no usable
    // answer.
    FakeStunServer stun1, stun2;
    // The handler reads echoBody and echoAction at each request, so a test may change them after
    // start().
    QByteArray echoBody = QByteArrayLiteral("{\"ip\":\"45.77.10.20\"}");
    fakes::HttpResponse::Action echoAction = fakes::HttpResponse::Action::respond;
    int echoRequests = 0;
    // The handler captures this, so a World must stay where it was built; the fixture keeps it
    // behind a unique_ptr. The three fields it uses are declared above the server and therefore
    // outlive it.
    fakes::MiniHttpServer echo{[this](const fakes::HttpRequest &) {
        ++echoRequests;
        fakes::HttpResponse r;
        r.body = echoBody;
        r.action = echoAction;
        return r;
    }};
    std::shared_ptr<fakes::MemorySecureStore> store = std::make_shared<fakes::MemorySecureStore>();
    std::shared_ptr<TokenStorage> tokens = std::make_shared<TokenStorage>(store);
    std::unique_ptr<ApiClient> client;
    // Built from *client and declared after it, so it is destroyed before the client.
    std::unique_ptr<CustomerApi> api;
    DiagnosisService::Settings settings;

    // The fakes must be listening before anything else happens, since their ports and URLs go into
    // the client and the settings below. Returns false when a fake cannot listen or the profile
    // fetch fails.
    bool start() {
        if (!backend.start() || !connectivity.start() || !stun1.start() || !stun2.start() || !echo.listen()) return false;
        backend.setExitIp(kExit);
        stun1.setMappedAddress(kExit);
        stun2.setMappedAddress(kExit);
        // The tokens are stored before the client makes its first call, which is the profile fetch
        // further down.
        const auto pair = backend.issueTokens(QStringLiteral("13800000000"));
        QCoro::waitFor(tokens->saveTokens(pair.first, pair.second));
        ApiClient::Timing timing;
        timing.connect = 1500ms;
        timing.receive = 1500ms;
        client = std::make_unique<ApiClient>(tokens, [] {}, timing, QUrl(backend.baseUrl()));
        api = std::make_unique<CustomerApi>(*client);
        // The device registers with its first profile fetch, as a connect would.
        if (!QCoro::waitFor(api->profile(kDevice)).ok()) return false;
        settings.connectivityUrl = QUrl(connectivity.url());
        settings.echoUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(echo.port()));
        settings.dnsTestHost = QStringLiteral("localhost");
        // Literal addresses need no lookup, so stunResolveTimeout plays no part in the timings.
        // The order matters: the request counts in the tests assume that stun1 is tried first.
        settings.stunServers = {{QStringLiteral("127.0.0.1"), stun1.port()}, {QStringLiteral("127.0.0.1"), stun2.port()}};
        return true;
    }
    std::shared_ptr<DiagnosisService> service() {
        // Settings are handed over at each call, so a test can alter them after start() and before
        // run(), as dnsFailure does. Each run gets a service of its own, while the fakes and their
        // counters carry on.
        return std::make_shared<DiagnosisService>(*api, kDevice, fastTiming(), settings);
    }
    // The default flag is built anew for each call, so one run's cancellation cannot leak into the
    // next. waitFor spins the event loop, which lets timers set by a test fire while the run is
    // under way.
    std::vector<DiagStep> run(std::shared_ptr<bool> cancelled = std::make_shared<bool>(false)) {
        return QCoro::waitFor(collect(service(), std::move(cancelled)));
    }
};

// Each check reports twice under the same id, so the running report has to be skipped to reach the
// verdict. If no verdict was collected, the result is a default-constructed DiagStep and the
// caller's comparisons have to notice.
DiagStep verdictOf(const std::vector<DiagStep> &steps, int id) {
    for (const auto &s : steps)
        if (s.id == id && s.state != DiagState::running) return s;
    return {};
}

} // namespace

Q_DECLARE_METATYPE(tavro::DiagState)
Q_DECLARE_METATYPE(tavro::DiagFix)

class DiagnosisServiceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<World> world;

    World &fresh() {
        world = std::make_unique<World>();
        // The caller gets a reference, so there is no way to return a failure here and QVERIFY
        // cannot be used; qFatal ends the whole test program instead.
        if (!world->start()) qFatal("diagnosis fakes failed to start");
        return *world;
    }

private slots:
    // Qt Test calls this after each test function and each data row, so request counters and
    // faults start from zero in the next one.
    void cleanup() { world.reset(); }

    void allPass() {
        World &w = fresh();
        const auto steps = w.run();
        // Four checks with two reports each. With i / 2 + 1 the indexes 0 and 1 belong to check 1
        // and 6 and 7 to check 4; the even index is the running report, the odd one the verdict.
        QCOMPARE(int(steps.size()), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(steps[i].id, i / 2 + 1);
            QCOMPARE(steps[i].title, DiagnosisService::titleOf(i / 2 + 1));
            QCOMPARE(steps[i].state, i % 2 ? DiagState::pass : DiagState::running);
            QCOMPARE(steps[i].fix, DiagFix::none);
            QVERIFY(!steps[i].advice);
        }
        QCOMPARE(steps[0].detail, QStringLiteral("正在检测连通性…"));
        // The measured milliseconds differ from run to run, so the text is matched by pattern.
        QVERIFY2(QRegularExpression(QStringLiteral("^网络通畅 · \\d+ms$")).match(steps[1].detail).hasMatch(),
                 qPrintable(steps[1].detail));
        QCOMPARE(steps[3].detail, QStringLiteral("出口一致 · 您的专属线路工作正常"));
        QCOMPARE(steps[5].detail, QStringLiteral("域名解析正常"));
        QCOMPARE(steps[7].detail, QStringLiteral("UDP 出口一致 · 视频/实时应用无忧"));
        // Both exit checks asked the backend about the addresses they saw.
        const auto asked = w.backend.requestsTo(kVerifyPath);
        QCOMPARE(int(asked.size()), 2);
        for (const auto &r : asked) {
            QCOMPARE(r.formValue(QStringLiteral("device_id")), kDevice);
            QCOMPARE(r.formValue(QStringLiteral("observed_ip")), kExit);
        }
        // One answer from the first server settles check 4, so the second is not contacted.
        QCOMPARE(w.stun1.requests(), 1);
        QCOMPARE(w.stun2.requests(), 0);
    }

    // Check 1 over the connectivity endpoint's answers.
    void connectivity_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("passes");
        // A 204 or an empty 200 counts as a way out. Content or a redirect is what a captive
        // portal would send, so those rows must fail although the server did answer.
        QTest::newRow("204") << int(FakeConnectivity::Mode::noContent) << true;
        QTest::newRow("200 without a body") << int(FakeConnectivity::Mode::emptyOk) << true;
        QTest::newRow("200 with a portal page") << int(FakeConnectivity::Mode::page) << false;
        QTest::newRow("302 to a portal") << int(FakeConnectivity::Mode::redirect) << false;
        // Nothing comes back here, so the verdict waits for connectivityTimeout, 400 ms.
        QTest::newRow("no answer") << int(FakeConnectivity::Mode::hang) << false;
    }
    void connectivity() {
        QFETCH(int, mode);
        QFETCH(bool, passes);
        World &w = fresh();
        w.connectivity.setMode(FakeConnectivity::Mode(mode));
        const DiagStep s = verdictOf(w.run(), 1);
        QCOMPARE(s.state, passes ? DiagState::pass : DiagState::fail);
        if (!passes) {
            // Portal page, redirect and silence all end in the same text and the same fix; the
            // check does not tell the user which one it was.
            QCOMPARE(s.detail, QStringLiteral("无法访问外网·请检查连接是否开启"));
            QCOMPARE(s.fix, DiagFix::guideNetwork);
            QCOMPARE(s.advice.value_or(QString()), QStringLiteral("本地网络似乎不通，可按引导排查"));
        }
    }

    // Check 2 over the echo endpoint's bodies and the backend's judgements.
    void egressTcp_data() {
        QTest::addColumn<QByteArray>("echo");
        // This column is a marker that egressTcp() turns into a backend setup. The empty marker
        // leaves the healthy backend as it is.
        QTest::addColumn<QString>("backend"); // "", "mismatch", "error", "no-match", "drop"
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("fix");
        QTest::addColumn<QString>("detail");
        const QString ok = QStringLiteral("出口一致 · 您的专属线路工作正常");
        const QString retry = QStringLiteral("无法核验·请稍后重试");
        const QString mismatch = QStringLiteral("出口与分配不符·可一键修复");
        const int pass = int(DiagState::pass), fail = int(DiagState::fail);
        // The blanks around the address are part of the case: the value has to be trimmed before
        // it is sent for verification.
        QTest::newRow("json") << QByteArray("{\"ip\":\" 45.77.10.20 \"}") << "" << pass << int(DiagFix::none) << ok;
        QTest::newRow("plain text") << QByteArray("your address: 45.77.10.20\n") << "" << pass << int(DiagFix::none) << ok;
        // The body does contain the address, but under another key. Valid JSON is not searched as
        // free text the way the plain text row is, so there is nothing to verify.
        QTest::newRow("json without ip") << QByteArray("{\"addr\":\"45.77.10.20\"}") << "" << fail << int(DiagFix::retry) << retry;
        QTest::newRow("html without address") << QByteArray("<html>blocked</html>") << "" << fail << int(DiagFix::retry) << retry;
        // "hang" is a marker as well, not a body: the echo server then gives no answer and
        // echoTimeout ends the wait.
        QTest::newRow("no answer") << QByteArray("hang") << "" << fail << int(DiagFix::retry) << retry;
        // The one row that offers reheal. A repair is proposed when the backend has judged the
        // exit to be wrong; where no judgement could be had, the fix is a retry.
        QTest::newRow("mismatch") << QByteArray("{\"ip\":\"45.77.10.20\"}") << "mismatch" << fail << int(DiagFix::reheal) << mismatch;
        QTest::newRow("backend error") << QByteArray("{\"ip\":\"45.77.10.20\"}") << "error" << fail << int(DiagFix::retry) << retry;
        // The reply claims success, yet "matched" is not the answer the check looks for. It must
        // end as unverifiable, neither as a pass nor as a mismatch.
        QTest::newRow("success without match") << QByteArray("{\"ip\":\"45.77.10.20\"}") << "no-match" << fail << int(DiagFix::retry) << retry;
        QTest::newRow("backend unreachable") << QByteArray("{\"ip\":\"45.77.10.20\"}") << "drop" << fail << int(DiagFix::retry) << retry;
    }
    void egressTcp() {
        QFETCH(QByteArray, echo);
        QFETCH(QString, backend);
        QFETCH(int, state);
        QFETCH(int, fix);
        QFETCH(QString, detail);
        World &w = fresh();
        if (echo == "hang") w.echoAction = fakes::HttpResponse::Action::hang;
        else w.echoBody = echo;
        if (backend == QLatin1String("mismatch")) w.backend.setDeviceExitIp(kDevice, QStringLiteral("198.51.100.7"));
        if (backend == QLatin1String("error")) w.backend.setFault(kVerifyPath, Fault::rawBody(R"({"ok":false,"msg":"核验服务繁忙","code":"ERR_BUSY"})", "application/json; charset=utf-8", 500));
        if (backend == QLatin1String("no-match")) w.backend.setFault(kVerifyPath, Fault::rawBody(R"({"ok":true,"data":{"matched":true}})"));
        if (backend == QLatin1String("drop")) w.backend.setFault(kVerifyPath, Fault::dropped());
        const DiagStep s = verdictOf(w.run(), 2);
        QCOMPARE(int(s.state), state);
        QCOMPARE(int(s.fix), fix);
        QCOMPARE(s.detail, detail);
        if (s.state == DiagState::fail) QVERIFY(s.advice && !s.advice->isEmpty());
        // The echo service was asked for JSON.
        QVERIFY(w.echoRequests >= 1);
    }

    void dnsFailure() {
        World &w = fresh();
        w.settings.dnsTestHost = QStringLiteral(" "); // refused at once, without asking any server
        const DiagStep s = verdictOf(w.run(), 3);
        QCOMPARE(s.state, DiagState::fail);
        QCOMPARE(s.detail, QStringLiteral("域名解析失败·DNS 可能异常"));
        QCOMPARE(s.fix, DiagFix::guideDns);
        QCOMPARE(s.advice.value_or(QString()), QStringLiteral("域名解析异常，可按引导切换 DNS"));
    }

    // Check 4 over the STUN responder's behaviours (both servers alike).
    void udp_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("fix");
        QTest::addColumn<int>("requests"); // per server
        const QString unreachable = QStringLiteral("UDP 不可达·部分应用可能受限");
        // A count of 1 means the first server's answer was enough and the second saw no request;
        // udp() derives the second count from it.
        QTest::newRow("answer") << int(FakeStunServer::Mode::answer) << "" << QStringLiteral("UDP 出口一致 · 视频/实时应用无忧") << int(DiagFix::none) << 1;
        QTest::newRow("mapped then xor") << int(FakeStunServer::Mode::mappedThenXor) << "" << QStringLiteral("UDP 出口一致 · 视频/实时应用无忧") << int(DiagFix::none) << 1;
        QTest::newRow("truncated keeps mapped") << int(FakeStunServer::Mode::truncatedAttribute) << "" << QStringLiteral("UDP 出口一致 · 视频/实时应用无忧") << int(DiagFix::none) << 1;
        QTest::newRow("silent") << int(FakeStunServer::Mode::silent) << "" << unreachable << int(DiagFix::guideNetwork) << 2;
        // A reply with a wrong cookie or id is treated like silence, as is one that carries just
        // an IPv6 address. The attempts go on until both servers have had their two.
        QTest::newRow("wrong cookie") << int(FakeStunServer::Mode::wrongCookie) << "" << unreachable << int(DiagFix::guideNetwork) << 2;
        QTest::newRow("wrong id") << int(FakeStunServer::Mode::wrongId) << "" << unreachable << int(DiagFix::guideNetwork) << 2;
        QTest::newRow("ipv6 only") << int(FakeStunServer::Mode::ipv6Only) << "" << unreachable << int(DiagFix::guideNetwork) << 2;
        QTest::newRow("mismatch") << int(FakeStunServer::Mode::answer) << "mismatch" << QStringLiteral("UDP 出口异常·可一键修复") << int(DiagFix::reheal) << 1;
        // The STUN part has succeeded here and the failure lies in the verification, so no further
        // STUN attempt is made.
        QTest::newRow("backend error") << int(FakeStunServer::Mode::answer) << "error" << QStringLiteral("无法核验·请稍后重试") << int(DiagFix::retry) << 1;
    }
    void udp() {
        QFETCH(int, mode);
        QFETCH(QString, backend);
        QFETCH(QString, detail);
        QFETCH(int, fix);
        QFETCH(int, requests);
        World &w = fresh();
        // Both servers misbehave alike; otherwise the second could rescue the check and hide what
        // the first did.
        w.stun1.setMode(FakeStunServer::Mode(mode));
        w.stun2.setMode(FakeStunServer::Mode(mode));
        // Check 2 meets the same mismatch earlier in this run. Check 4 must still run and give a
        // verdict of its own, which is why the verdict is picked by id.
        if (backend == QLatin1String("mismatch")) w.backend.setDeviceExitIp(kDevice, QStringLiteral("198.51.100.7"));
        if (backend == QLatin1String("error")) w.backend.setFault(kVerifyPath, Fault::rawBody(R"({"ok":false,"msg":"核验服务繁忙","code":"ERR_BUSY"})", "application/json; charset=utf-8", 500));
        const DiagStep s = verdictOf(w.run(), 4);
        QCOMPARE(s.detail, detail);
        QCOMPARE(int(s.fix), fix);
        QCOMPARE(w.stun1.requests(), requests);
        QCOMPARE(w.stun2.requests(), requests == 1 ? 0 : 2);
    }

    // With UDP blocked the check ends after four attempts of one answer limit each (resolution of
    // a literal address is immediate); the second server gets its turn after the first's two.
    void udpSilentTakesFourAttempts() {
        World &w = fresh();
        w.stun1.setMode(FakeStunServer::Mode::silent);
        w.stun2.setMode(FakeStunServer::Mode::answer);
        w.stun2.setMappedAddress(kExit);
        // stun1 uses up its two attempts, then stun2 answers its first.
        QCOMPARE(verdictOf(w.run(), 4).state, DiagState::pass);
        QCOMPARE(w.stun1.requests(), 2);
        QCOMPARE(w.stun2.requests(), 1);

        w.stun2.setMode(FakeStunServer::Mode::silent);
        QElapsedTimer took;
        took.start();
        const auto steps = w.run();
        const DiagStep s = verdictOf(steps, 4);
        QCOMPARE(s.detail, QStringLiteral("UDP 不可达·部分应用可能受限"));
        QCOMPARE(s.advice.value_or(QString()), QStringLiteral("UDP 受限，可能是本地防火墙或网络限制"));
        // The counters go on from the first run: 2 + 2 = 4 for stun1 and 1 + 2 = 3 for stun2.
        QCOMPARE(w.stun1.requests(), 4);
        QCOMPARE(w.stun2.requests(), 3);
        QCOMPARE(int(steps.size()), 8);
    }

    // A listener that stops during check 2 sees nothing of checks 3 and 4, and check 4 never runs.
    void cancelDuringCheck2() {
        World &w = fresh();
        w.echoAction = fakes::HttpResponse::Action::hang; // check 2 is under way for a while
        auto cancelled = std::make_shared<bool>(false);
        // By 150 ms check 1 is done and the echo request hangs until 400 ms, so the flag goes up
        // in the middle of check 2. The lambda shares ownership of the flag, which keeps it valid
        // whenever the timer fires.
        QTimer::singleShot(150, [cancelled] { *cancelled = true; });
        const auto steps = w.run(cancelled);
        // The running report and verdict of check 1, then the running report of check 2. The
        // verdict of check 2 arrives after the flag was raised and is dropped.
        QCOMPARE(int(steps.size()), 3);
        QCOMPARE(steps.back().id, 2);
        QCOMPARE(steps.back().state, DiagState::running);
        QCOMPARE(w.echoRequests, 1);
        // Gives a check that wrongly went on time to reach the fakes before the counts are read.
        QTest::qWait(300);
        QCOMPARE(w.stun1.requests(), 0);
        // Check 2 got no address to ask about and check 4 did not start, so the backend was not
        // asked at all.
        QCOMPARE(w.backend.countTo(kVerifyPath), 0);
    }
};

QTEST_MAIN(DiagnosisServiceTest)
#include "test_diagnosis_service.moc"
