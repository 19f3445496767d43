// The update service against the fake backend: manifest rules, version comparison, streamed
// download, SHA-256 verification and the hand-off command line.
#include "api/api_client.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "platform/assets.h"
#include "platform/updater_launcher.h"
#include "service/update_service.h"
#include "support/test_env.h"
#include "support/wait.h"
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace tavro;
using fakes::FakeBackend;
using fakes::Fault;
using test::errorOf;
using nlohmann::json;

namespace {
// Records the hand-off instead of starting anything or ending the process.
struct ExitCalled {
    // The status passed to exitProcess, read back by the test once the exception has come out of
    // the hand-off.
    int code;
};
// Goes in through platform::setUpdaterLauncher. The test keeps its own shared_ptr, so it can still
// read what was recorded after the global launcher has been reset.
class FakeLauncher : public platform::UpdaterLauncher {
public:
    QString scriptAssetKey() const override { return QStringLiteral("assets/updater/updater.ps1"); }
    // Uses the Windows builder with a fixed system directory on whatever host runs the test, so
    // the argument positions checked in the hand-off test stay the same.
    platform::UpdaterCommand command(const platform::UpdaterRequest &r) const override { return platform::windowsUpdaterCommand(r, QStringLiteral("C:\\Windows\\System32")); }
    // The throw comes before anything is recorded, so a failed start leaves `started` empty and
    // adds no "start" to the events.
    void startDetached(const platform::UpdaterCommand &c) override {
        if (failStart)
            throw std::runtime_error("cannot start");
        started = c;
        events << QStringLiteral("start");
    }
    QString executablePath() const override { return exe; }
    qint64 processId() const override { return 4242; }
    // A [[noreturn]] function may not return, so throwing is how control gets back to the test.
    // ExitCalled does not derive from std::exception, so a handler for that type on the way would
    // not catch it.
    [[noreturn]] void exitProcess(int code) override { throw ExitCalled{code}; }

    // The hand-off splits this path: "/opt/tavro" is expected as the installation directory and
    // "TavroValdor.exe" as the executable name.
    QString exe = QStringLiteral("/opt/tavro/TavroValdor.exe");
    bool failStart = false;
    std::optional<platform::UpdaterCommand> started;
    // recordStop writes to this same list, which is what lets a test compare the order of stopping
    // the core and starting the updater.
    QStringList events;
};

// The pointer is copied into the coroutine frame, so the task does not depend on the lambda that
// created it. The list itself must outlive the task.
QCoro::Task<> recordStop(QStringList *events) {
    *events << QStringLiteral("stopCore");
    co_return;
}
} // namespace

// The network tests run the real UpdateService and ApiClient against a local HTTP server. A static
// helper such as isNewer or parseSemver is called directly, with a table of rows.
class TestUpdateService : public QObject {
    Q_OBJECT
    test::TestEnv env;
    // Started once and shared by all tests. init() resets its faults, log and manifest override
    // but not a package published with setUpdate, so a test that needs a package publishes its
    // own.
    FakeBackend backend;
    // Shared with the client, so a token saved here by a test is the one the client can send.
    std::shared_ptr<TokenStorage> tokens;
    std::unique_ptr<ApiClient> client;
    // Built on a reference to *client. Being declared after it, the service is destroyed first
    // when the test object goes away.
    std::unique_ptr<UpdateService> service;

    // The override stays in force until init() clears it before the next test or data row.
    void useManifest(const json &manifest) { backend.setManifestOverride(manifest); }
    // Needs `client` to exist already. The durations are matched by position, so they must keep
    // the field order of UpdateService::Timing. Only the hand-off tests pass a stopCore function.
    std::unique_ptr<UpdateService> makeService(UpdateService::StopCoreFn stopCore = {}) {
        auto made = std::make_unique<UpdateService>(*client, UpdateService::Timing{std::chrono::milliseconds(500),
                                                                                   std::chrono::milliseconds(5000),
                                                                                   std::chrono::milliseconds(10)},
                                                    std::move(stopCore));
        // Every manifest in the checks is judged against 1.2.0 build 5: the same pair is up to
        // date, while 1.2.1 build 1 is newer.
        made->setRunningVersion(QStringLiteral("1.2.0"), QStringLiteral("5"));
        return made;
    }

private slots:
    void initTestCase() {
        QVERIFY(backend.start());
        // The hand-off test looks up assets/updater/updater.ps1 through this directory, so
        // TAVRO_SOURCE_DIR must point to the source tree.
        qputenv("TAVRO_ASSETS_DIR", (qEnvironmentVariable("TAVRO_SOURCE_DIR") + QStringLiteral("/assets")).toUtf8());
    }
    // Qt Test calls this before each test function and again for each data row. The objects are
    // made in the order they depend on each other: tokens, then the client, then the service.
    void init() {
        backend.clearFaults();
        backend.clearLog();
        backend.setManifestOverride(std::nullopt);
        tokens = std::make_shared<TokenStorage>();
        client = std::make_unique<ApiClient>(tokens, [] {}, ApiClient::Timing{}, QUrl(backend.baseUrl()));
        service = makeService();
    }

    void isNewer_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<qint64>("latestBuild");
        QTest::addColumn<QString>("current");
        QTest::addColumn<qint64>("currentBuild");
        QTest::addColumn<bool>("newer");
        QTest::newRow("same build") << "1.2.0" << qint64(5) << "1.2.0" << qint64(5) << false;
        QTest::newRow("higher build") << "1.2.0" << qint64(6) << "1.2.0" << qint64(5) << true;
        // Parts compare as numbers: 10 is greater than 9, so 1.10.0 is newer. A text comparison
        // would put "1.10.0" before "1.9.9".
        QTest::newRow("numeric parts") << "1.10.0" << qint64(0) << "1.9.9" << qint64(0) << true;
        // The build number matters only when the versions are equal. Here 2 beats 1 in the first
        // part, so build 1 against build 40 is not looked at; the next row shows the reverse.
        QTest::newRow("major wins over build") << "2.0.0" << qint64(1) << "1.9.0" << qint64(40) << true;
        QTest::newRow("older") << "1.1.9" << qint64(99) << "1.2.0" << qint64(1) << false;
        // Were the text after the plus read as a build, 99 against 5 would make this newer. It is
        // dropped, which leaves 1.2.0 build 5 on both sides.
        QTest::newRow("plus text ignored") << "1.2.0+99" << qint64(5) << "1.2.0" << qint64(5) << false;
    }
    void isNewer() {
        QFETCH(QString, latest);
        QFETCH(qint64, latestBuild);
        QFETCH(QString, current);
        QFETCH(qint64, currentBuild);
        QFETCH(bool, newer);
        QCOMPARE(UpdateService::isNewer(latest, latestBuild, current, currentBuild), newer);
    }

    void parseSemver_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("parts");
        // A part that is not there counts as 0, so "1.4" equals "1.4.0".
        QTest::newRow("two parts") << "1.4" << QList<int>{1, 4, 0};
        QTest::newRow("build suffix") << "1.4.2+7" << QList<int>{1, 4, 2};
        // Unlike a plus suffix, "-beta" is not cut off. The third part is "2-beta", which is not a
        // number and counts as 0, so this version compares as 1.4.0.
        QTest::newRow("pre-release") << "1.4.2-beta" << QList<int>{1, 4, 0};
        QTest::newRow("garbage") << "x.y" << QList<int>{0, 0, 0};
    }
    void parseSemver() {
        QFETCH(QString, text);
        QFETCH(QList<int>, parts);
        const auto p = UpdateService::parseSemver(text);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QList<int>{p[0], p[1], p[2]}), parts);
    }

    void asInt_data() {
        // Holds JSON source rather than a plain value, so a row can tell the number 12 from the
        // string "12".
        QTest::addColumn<QString>("jsonText");
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << "12" << qint64(12);
        QTest::newRow("real") << "12.0" << qint64(12);
        QTest::newRow("numeric text") << "\"12\"" << qint64(12);
        QTest::newRow("letters") << "\"abc\"" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        // A boolean is not converted: true gives 0, not 1.
        QTest::newRow("bool") << "true" << qint64(0);
    }
    void asInt() {
        QFETCH(QString, jsonText);
        QFETCH(qint64, value);
        QCOMPARE(UpdateService::asInt(json::parse(jsonText.toStdString())), value);
    }

    void fromJsonRules() {
        // Loose types on purpose: the number 2 becomes the text "2" and the text "7" becomes the
        // number 7, but the flag accepts no such conversion.
        const auto info = UpdateInfo::fromJson(json{{"latest", 2}, {"mandatory", "true"}, {"latest_build", "7"}});
        QCOMPARE(info.latest, QStringLiteral("2"));
        QCOMPARE(info.latestBuild, 7);
        QVERIFY(!info.mandatory); // the text "true" is not the JSON value true
        // The counterpart with a real boolean, which shows that the flag is read at all and is not
        // just left at false.
        QVERIFY(UpdateInfo::fromJson(json{{"mandatory", true}}).mandatory);
    }

    void basename_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // Backslashes must count as separators on a Linux host too, where Qt's own path functions
        // do not treat them so.
        QTest::newRow("windows") << "C:\\Program Files\\Tavro\\TavroValdor.exe" << "TavroValdor.exe";
        QTest::newRow("posix") << "/opt/tavro/tavro-valdor" << "tavro-valdor";
        QTest::newRow("no separator") << "TavroValdor.exe" << "TavroValdor.exe";
    }
    void basename() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(UpdateService::basename(path), name);
    }

    void checkFindsNewerWithoutToken() {
        const auto pair = backend.issueTokens(backend.demoAccounts().first().phone);
        // Without a stored token, the missing header checked below would prove nothing.
        QCoro::waitFor(tokens->saveTokens(pair.first, pair.second));
        // Build 1 is lower than the running build 5, yet 1.3.0 is newer than 1.2.0. The Chinese
        // notes check that UTF-8 text arrives unchanged.
        useManifest(json{{"latest", "1.3.0"}, {"latest_build", 1}, {"url", "/x.zip"}, {"sha256", "ab"}, {"notes", "修复"}});
        const auto info = QCoro::waitFor(service->checkForUpdate());
        QVERIFY(info.has_value());
        QCOMPARE(info->latest, QStringLiteral("1.3.0"));
        const auto outcome = QCoro::waitFor(service->checkForUpdateOutcome());
        QCOMPARE(outcome.outcome, UpdateService::CheckOutcome::update);
        QCOMPARE(outcome.info, info);
        QCOMPARE(info->notes, QStringLiteral("修复"));
        const auto logged = backend.requestsTo(QStringLiteral("/api/v1/app/version"));
        QCOMPARE(logged.size(), 2); // one per check above
        for (const auto &request : logged)
            QVERIFY(!request.hasHeader("authorization"));
    }

    void checkGivesNothing_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        // Only a usable manifest that is not newer means "up to date"; everything else is a failed check.
        QTest::addColumn<bool>("upToDate");
        QTest::newRow("same version") << QByteArray(R"({"latest":"1.2.0","latest_build":5})") << QByteArray("application/json") << true;
        // Build 9 is above the running 5, but 1.1.9 is below 1.2.0 and the version decides.
        QTest::newRow("older version") << QByteArray(R"({"latest":"1.1.9","latest_build":9})") << QByteArray("application/json") << true;
        // 9.0.0 would be newer, but a manifest that carries an error is not used at all.
        QTest::newRow("error set") << QByteArray(R"({"latest":"9.0.0","error":"maintenance"})") << QByteArray("application/json") << false;
        QTest::newRow("empty object") << QByteArray("{}") << QByteArray("application/json") << false;
        // A version made of spaces counts as missing.
        QTest::newRow("blank latest") << QByteArray(R"({"latest":"  "})") << QByteArray("application/json") << false;
        // The object inside would be a valid, newer manifest; the top level has to be the object
        // itself.
        QTest::newRow("array") << QByteArray(R"([{"latest":"9.0.0"}])") << QByteArray("application/json") << false;
        QTest::newRow("garbage text") << QByteArray("<html>502</html>") << QByteArray("text/html") << false;
        QTest::newRow("text holding an array") << QByteArray(R"([1,2])") << QByteArray("text/plain") << false;
    }
    void checkGivesNothing() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, upToDate);
        backend.setFault(QStringLiteral("/api/v1/app/version"), Fault::rawBody(body, contentType));
        // checkForUpdate gives the same empty result for "up to date" and "failed". Only the
        // outcome call below can tell them apart.
        QVERIFY(!QCoro::waitFor(service->checkForUpdate()).has_value());
        const auto outcome = QCoro::waitFor(service->checkForUpdateOutcome());
        QCOMPARE(outcome.outcome, upToDate ? UpdateService::CheckOutcome::upToDate : UpdateService::CheckOutcome::failed);
        QVERIFY(!outcome.info.has_value());
    }

    void checkAcceptsManifestSentAsText() {
        // The body is a JSON object under a text content type, so it is still parsed. 1.2.1 is
        // newer than 1.2.0, and the build given as the text "1" is read as 1.
        backend.setFault(QStringLiteral("/api/v1/app/version"),
                         Fault::rawBody(R"({"latest":"1.2.1","latest_build":"1"})", "text/plain"));
        const auto info = QCoro::waitFor(service->checkForUpdate());
        QVERIFY(info.has_value());
        QCOMPARE(info->latestBuild, 1);
    }

    void checkSwallowsNetworkFailures_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("dropped") << 0;
        QTest::newRow("hung past the receive limit") << 1;
    }
    void checkSwallowsNetworkFailures() {
        QFETCH(int, kind);
        backend.setFault(QStringLiteral("/api/v1/app/version"), kind == 0 ? Fault::dropped() : Fault::hung());
        // An exception escaping here would fail the test, so this also shows that a network error
        // ends as an empty result.
        QVERIFY(!QCoro::waitFor(service->checkForUpdate()).has_value());
        QCOMPARE(QCoro::waitFor(service->checkForUpdateOutcome()).outcome, UpdateService::CheckOutcome::failed);
    }

    void downloadStreamsAndVerifies() {
        // With the two bytes added below, the package is 300 * 1024 + 2 = 307202 bytes, the figure
        // the last progress call has to report.
        QByteArray package(300 * 1024, 'z');
        package.prepend("PK");
        backend.setUpdate(QStringLiteral("1.3.0"), 2, package);
        const auto info = QCoro::waitFor(service->checkForUpdate());
        QVERIFY(info.has_value());
        qint64 lastReceived = 0;
        int calls = 0;
        // The callback gets the running total rather than the size of a chunk, so keeping the last
        // value is enough to compare with the package size.
        const auto file = QCoro::waitFor(service->downloadUpdate(*info, [&](qint64 received, qint64) {
            lastReceived = received;
            ++calls;
        }));
        QVERIFY(file.has_value());
        QCOMPARE(*file, QDir(env.supportDir()).filePath(QStringLiteral("update_cache/TavroValdor_1.3.0.zip")));
        QCOMPARE(lastReceived, package.size());
        QVERIFY(calls >= 1);
        // The digest is given in upper case to show that letter case does not matter.
        QVERIFY(QCoro::waitFor(UpdateService::verifySha256(*file, QString::fromLatin1(backend.packageSha256Hex()).toUpper())));
        QVERIFY(!QCoro::waitFor(UpdateService::verifySha256(*file, QString(64, QLatin1Char('0')))));
        // A blank digest must fail the check; it does not mean that there is nothing to compare.
        QVERIFY(!QCoro::waitFor(UpdateService::verifySha256(*file, QStringLiteral("  "))));
        // A file that cannot be found gives false instead of an exception.
        QVERIFY(!QCoro::waitFor(UpdateService::verifySha256(*file + QStringLiteral(".missing"), QString::fromLatin1(backend.packageSha256Hex()))));
    }

    void downloadFailuresLeaveNoFile_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("404") << 0;
        QTest::newRow("dropped") << 1;
        QTest::newRow("truncated") << 2;
    }
    void downloadFailuresLeaveNoFile() {
        QFETCH(int, kind);
        // 1.4.0 is used by no other test here. The support directory is shared, so a package left
        // by another download cannot upset the check that no file exists.
        backend.setUpdate(QStringLiteral("1.4.0"), 1, QByteArray(4096, 'p'));
        const auto info = QCoro::waitFor(service->checkForUpdate());
        QVERIFY(info.has_value());
        const QString path = QStringLiteral("/downloads/TavroValdor_1.4.0.zip");
        // Only the download path is broken; the check above has already received a normal
        // manifest.
        backend.setFault(path, kind == 0 ? Fault::withStatus(404) : kind == 1 ? Fault::dropped() : Fault::truncated());
        QVERIFY(!QCoro::waitFor(service->downloadUpdate(*info)).has_value());
        QVERIFY(!QFile::exists(QDir(env.supportDir()).filePath(QStringLiteral("update_cache/TavroValdor_1.4.0.zip"))));
    }

    void downloadSendsTokenOnlyToOwnOrigin() {
        const auto pair = backend.issueTokens(backend.demoAccounts().first().phone);
        QCoro::waitFor(tokens->saveTokens(pair.first, pair.second));
        FakeBackend mirror; // another origin serving the same package
        QVERIFY(mirror.start());
        mirror.setUpdate(QStringLiteral("1.5.0"), 1, QByteArray("PKmirror"));
        backend.setUpdate(QStringLiteral("1.5.0"), 1, QByteArray("PKmirror"));

        UpdateInfo foreign;
        foreign.latest = QStringLiteral("1.5.0");
        foreign.url = mirror.baseUrl() + QStringLiteral("/downloads/TavroValdor_1.5.0.zip");
        QVERIFY(QCoro::waitFor(service->downloadUpdate(foreign)).has_value());
        // Also makes sure the list is not empty before first() is called on it.
        QCOMPARE(mirror.countTo(QStringLiteral("/downloads/TavroValdor_1.5.0.zip")), 1);
        QVERIFY(!mirror.requestsTo(QStringLiteral("/downloads/TavroValdor_1.5.0.zip")).first().hasHeader("authorization"));

        UpdateInfo own = foreign;
        // A path without a host is resolved against the client's own base URL, so this request
        // goes to `backend` and does carry the token.
        own.url = QStringLiteral("/downloads/TavroValdor_1.5.0.zip");
        QVERIFY(QCoro::waitFor(service->downloadUpdate(own)).has_value());
        QVERIFY(backend.requestsTo(QStringLiteral("/downloads/TavroValdor_1.5.0.zip")).first().hasHeader("authorization"));
    }

    void downloadRefusesVersionThatLeavesCache() {
        UpdateInfo info;
        // The version becomes part of the file name, as in TavroValdor_1.3.0.zip, so these dots
        // would lead out of update_cache.
        info.latest = QStringLiteral("../../escape");
        info.url = QStringLiteral("/downloads/x.zip");
        QVERIFY(!QCoro::waitFor(service->downloadUpdate(info)).has_value());
        // No request at all: the version is refused before the download begins, not because the
        // server lacks the file.
        QCOMPARE(backend.countTo(QStringLiteral("/downloads/x.zip")), 0);
    }

    void windowsCommandCarriesTheHash() {
        // Filled by position: script, package, installation directory, executable name, process
        // id, digest.
        platform::UpdaterRequest r{QStringLiteral("C:\\cache\\updater.ps1"), QStringLiteral("C:\\cache\\p.zip"),
                                   QStringLiteral("C:\\Tavro"), QStringLiteral("TavroValdor.exe"), 77, QStringLiteral("ab12")};
        // Started directly by its full path: no cmd to read an `&` or `%VAR%` in a path.
        const auto c = platform::windowsUpdaterCommand(r, QStringLiteral("C:\\Windows\\System32\\"));
        // The system directory was passed with a trailing backslash, and the result must not
        // contain a double one.
        QCOMPARE(c.program, QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
        const QStringList expected{"-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                   "C:\\cache\\updater.ps1", "-PkgPath", "C:\\cache\\p.zip", "-InstallDir", "C:\\Tavro",
                                   "-ExeName", "TavroValdor.exe", "-MainPid", "77", "-Sha256", "ab12"};
        QCOMPARE(c.arguments, expected);
        const auto posix = platform::posixUpdaterCommand(r);
        QCOMPARE(posix.program, QStringLiteral("sh"));
        // mid(4) drops the four PowerShell options, leaving the script path and the same named
        // arguments. Both scripts therefore take one set of parameters.
        QCOMPARE(posix.arguments, expected.mid(4));
    }

    void handoffStopsCoreStartsInstalledScriptAndExits() {
        auto launcher = std::make_shared<FakeLauncher>();
        platform::setUpdaterLauncher(launcher);
        // Stays at -1 if the hand-off returns without asking for an exit.
        int exitCode = -1;
        service = makeService([events = &launcher->events] { return recordStop(events); });
        // errorOf turns the exception into a value, so control comes back here and the launcher
        // can be reset before anything is checked.
        const std::exception_ptr error = QCoro::waitFor(
            errorOf(service->handoffToUpdater(QStringLiteral("/tmp/pkg.zip"), QStringLiteral("ABCDEF01")))).error;
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const ExitCalled &e) {
            exitCode = e.code;
        }
        // Done before the checks, because a failing QCOMPARE returns from the function at once and
        // would leave the fake launcher in place for later tests.
        platform::setUpdaterLauncher(nullptr);
        QCOMPARE(exitCode, 0);
        QCOMPARE(launcher->events, (QStringList{QStringLiteral("stopCore"), QStringLiteral("start")}));
        // The installation's own script runs; nothing is written where the user could swap it.
        const QString script = QDir::toNativeSeparators(platform::assetPath(QStringLiteral("assets/updater/updater.ps1")));
        QVERIFY(QFileInfo(script).isFile());
        QVERIFY(!QFile::exists(QDir(env.supportDir()).filePath(QStringLiteral("update_cache/updater.ps1"))));
        // The event list above contains "start", so `started` is known to hold a command here.
        const QStringList args = launcher->started->arguments;
        QCOMPARE(args.size(), 15);
        QCOMPARE(args[4], script);
        QCOMPARE(args[6], QStringLiteral("/tmp/pkg.zip"));
        QCOMPARE(args[8], QStringLiteral("/opt/tavro"));
        QCOMPARE(args[10], QStringLiteral("TavroValdor.exe"));
        QCOMPARE(args[12], QStringLiteral("4242"));
        // The digest was handed over in upper case and reaches the script in lower case.
        QCOMPARE(args[14], QStringLiteral("abcdef01"));
    }

    void handoffStartFailureReachesCaller() {
        auto launcher = std::make_shared<FakeLauncher>();
        launcher->failStart = true;
        platform::setUpdaterLauncher(launcher);
        service = makeService([events = &launcher->events] { return recordStop(events); });
        const std::exception_ptr error = QCoro::waitFor(
            errorOf(service->handoffToUpdater(QStringLiteral("/tmp/pkg.zip"), QStringLiteral("ab")))).error;
        platform::setUpdaterLauncher(nullptr);
        QVERIFY(error);
        // Had the hand-off gone on to exit, the exception would be ExitCalled and this check would
        // fail.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(error));
        // The core was already stopped when the start failed, so a caller that handles this error
        // is left without a running core.
        QCOMPARE(launcher->events, QStringList{QStringLiteral("stopCore")});
    }
};

// Creates a QCoreApplication without a GUI, which gives QCoro::waitFor and the network code the
// event loop they need.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "test_update_service.moc"
