#include "fake_core_control.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>

namespace tavro::test {
namespace {
// The destructor of FakeCoreEnv unsets exactly these, including the ones only a test sets. A
// variable left out of this list would carry over into the next test in the same process.
const char *const kFakeVariables[] = {
    "TAVRO_FAKE_EXIT_PORT", "TAVRO_FAKE_EXIT_IP", "TAVRO_FAKE_DIRECT_IP", "TAVRO_FAKE_BLOCK",
    "TAVRO_FAKE_EXIT_DELAY_MS", "TAVRO_FAKE_JOURNAL", "TAVRO_FAKE_STATE_DIR", "TAVRO_FAKE_FAIL_LINE",
    "TAVRO_FAKE_FAIL_STARTS", "TAVRO_FAKE_NO_API", "TAVRO_FAKE_API_MUTE", "TAVRO_FAKE_API_GARBAGE",
    "TAVRO_FAKE_DIE_AFTER_MS", "TAVRO_FAKE_START_DELAY_MS", "TAVRO_FAKE_UP_RATE", "TAVRO_FAKE_DOWN_RATE",
    "TAVRO_FAKE_VERSION", "TAVRO_FAKE_API_UNREADY", "TAVRO_FAKE_SLOW_EXIT_MS", "TAVRO_FAKE_SPEW_BYTES"};

// An unreadable file and an empty one both give an empty array, so callers can't tell them apart.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the status and body for any HTTP answer, error statuses included, and nullopt only when no
// status arrived, as with a refused connection or a timeout. The parameters are taken by value
// because the coroutine still needs them after it has suspended, when a caller's temporaries may
// be gone.
QCoro::Task<std::optional<std::pair<int, QByteArray>>> exchange(QString url, QString secret, QByteArray verb, QByteArray body) {
    QNetworkAccessManager http;
    // Keeps these loopback requests away from a proxy configured on the machine.
    http.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A core that accepts the connection but never answers ends here after 5 s without progress,
    // rather than blocking the test for good.
    req.setTransferTimeout(5000);
    // Declared after the manager, so it is destroyed first; the manager owns its replies as
    // children and would otherwise delete this one a second time.
    std::unique_ptr<QNetworkReply> reply(http.sendCustomRequest(req, verb, body));
    auto awaitable = qCoro(reply.get());
    co_await awaitable.waitForFinished();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::nullopt;
    co_return std::make_pair(status.toInt(), reply->readAll());
}
} // namespace

QString FakeCoreControl::binaryPath() { return QStringLiteral(TAVRO_FAKE_CORE_BIN); }
QString FakeCoreControl::templatePath() { return QStringLiteral(TAVRO_TEMPLATE_ASSET); }

// serverPort() is 0 when listening failed, so 0 means no port was found.
quint16 FakeCoreControl::freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool FakeCoreControl::prepareAssets(const QString &assetsDir, quint16 apiPort) {
    const QString sidecar = QDir(assetsDir).filePath(QStringLiteral("sidecar"));
    if (!QDir().mkpath(sidecar))
        return false;
    const QString core = QDir(sidecar).filePath(platform::coreExecutableName());
    // QFile::copy refuses to overwrite, so a copy from an earlier call has to go first.
    QFile::remove(core);
    if (!QFile::copy(binaryPath(), core))
        return false;
    QFile::setPermissions(core, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray tpl = readAll(templatePath());
    if (tpl.isEmpty())
        return false;
    tpl.replace("127.0.0.1:19090", "127.0.0.1:" + QByteArray::number(apiPort));
    QFile out(QDir(sidecar).filePath(QStringLiteral("V1_singbox_single_core.json")));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(tpl) == tpl.size();
}

QList<FakeCoreEvent> FakeCoreControl::readJournal(const QString &path) {
    QList<FakeCoreEvent> events;
    for (const QByteArray &line : readAll(path).split('\n')) {
        // Parsing without exceptions turns a bad line into a discarded value, which is no object
        // and is skipped below. That covers the empty piece after the last newline and a line the
        // core has only half written.
        const auto j = nlohmann::json::parse(line.constBegin(), line.constEnd(), nullptr, false);
        if (!j.is_object())
            continue;
        FakeCoreEvent e;
        e.time = QString::fromStdString(j.value("time", ""));
        // The type of the default decides the type returned. A plain 0 would narrow to int, and
        // milliseconds since the epoch don't fit in 32 bits.
        e.ms = j.value("ms", 0LL);
        e.pid = j.value("pid", 0LL);
        e.event = QString::fromStdString(j.value("event", ""));
        e.name = QString::fromStdString(j.value("name", ""));
        e.from = QString::fromStdString(j.value("from", ""));
        events.append(e);
    }
    return events;
}

// Each restart adds its initial member again: start "block", select "to-proxy", start "block"
// gives three names.
QStringList FakeCoreControl::selections(const QString &journalPath) {
    QStringList names;
    for (const FakeCoreEvent &e : readJournal(journalPath))
        if (e.event == QLatin1String("start") || e.event == QLatin1String("select"))
            names << e.name;
    return names;
}

QString FakeCoreControl::secretOf(const QString &runConfigPath) {
    const QByteArray text = readAll(runConfigPath);
    const auto j = nlohmann::json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!j.is_object())
        return {};
    // A missing level yields an empty object, so the chain runs on to the empty default instead of
    // throwing.
    return QString::fromStdString(j.value("experimental", nlohmann::json::object())
                                      .value("clash_api", nlohmann::json::object())
                                      .value("secret", ""));
}

QCoro::Task<bool> FakeCoreControl::control(QString apiBaseUrl, QString secret, nlohmann::json changes) {
    const auto r = co_await exchange(apiBaseUrl + QStringLiteral("/fake/control"), secret, "POST",
                                     QByteArray::fromStdString(changes.dump()));
    co_return r && r->first == 204;
}

QCoro::Task<std::optional<nlohmann::json>> FakeCoreControl::state(QString apiBaseUrl, QString secret) {
    const auto r = co_await exchange(apiBaseUrl + QStringLiteral("/fake/state"), secret, "GET", {});
    if (!r || r->first != 200)
        co_return std::nullopt;
    auto j = nlohmann::json::parse(r->second.constBegin(), r->second.constEnd(), nullptr, false);
    if (!j.is_object())
        co_return std::nullopt;
    co_return j;
}

FakeCoreEnv::FakeCoreEnv(const QString &rootDir) {
    m_assetsDir = QDir(rootDir).filePath(QStringLiteral("fake_assets"));
    m_journal = QDir(rootDir).filePath(QStringLiteral("fake_core_journal.jsonl"));
    m_apiPort = FakeCoreControl::freePort();
    m_exitPort = FakeCoreControl::freePort();
    // The first probe is already closed when the second one binds, so the system may hand out the
    // same port twice.
    while (m_exitPort == m_apiPort)
        m_exitPort = FakeCoreControl::freePort();
    // A failure only clears this flag. The environment and the commands are still set up below, so
    // the destructor can undo them unconditionally; the test has to check ok().
    m_ok = m_apiPort && m_exitPort && FakeCoreControl::prepareAssets(m_assetsDir, m_apiPort);
    qputenv("TAVRO_ASSETS_DIR", m_assetsDir.toUtf8());
    qputenv("TAVRO_CLASH_API_URL", apiUrl().toUtf8());
    qputenv("TAVRO_FAKE_EXIT_PORT", QByteArray::number(m_exitPort));
    qputenv("TAVRO_FAKE_JOURNAL", m_journal.toUtf8());
    qputenv("TAVRO_PROBE_TRACE_URL", traceUrl().toUtf8());
    qputenv("TAVRO_PROBE_ECHO_URL", echoUrl().toUtf8());
    m_commands = std::make_shared<FakeSystemCommands>(platform::joinPath(platform::supportDir(), QStringLiteral("sidecar")));
    platform::setSystemCommands(m_commands);
}

FakeCoreEnv::~FakeCoreEnv() {
    // Whatever a test left running from its sidecar directory ends with it.
    m_commands->killWorks = true;
    m_commands->pretendRunning = false;
    // Blocks until the kill has finished. It must come before the next line, which takes the fake
    // commands out of use.
    QCoro::waitFor(m_commands->killCoreProcesses());
    platform::setSystemCommands(nullptr);
    for (const char *name : kFakeVariables)
        qunsetenv(name);
    // Set by the constructor but read outside the fake core, hence not in the list above. They are
    // removed, not put back to an earlier value.
    for (const char *name : {"TAVRO_ASSETS_DIR", "TAVRO_CLASH_API_URL", "TAVRO_PROBE_TRACE_URL", "TAVRO_PROBE_ECHO_URL"})
        qunsetenv(name);
}

QString FakeCoreEnv::apiUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_apiPort); }
QString FakeCoreEnv::traceUrl() const { return QStringLiteral("http://127.0.0.1:%1/cdn-cgi/trace").arg(m_exitPort); }
QString FakeCoreEnv::echoUrl() const { return QStringLiteral("http://127.0.0.1:%1/?format=json").arg(m_exitPort); }

} // namespace tavro::test
