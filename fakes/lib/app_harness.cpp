/*
 * Runs a local dev server and the app as child processes for end-to-end tests, and samples a
 * process's memory and CPU time from /proc. The server's printed output supplies the backend URL
 * and an account, which a caller can hand to AppProcess::start and signIn. The app is then driven
 * through m_client, which connects once the app has written its port to a file. Both classes
 * gather child output in a growing buffer that later calls search again from the beginning. An
 * AppProcess must be started before its status or sign-in calls can work, and its destructor turns
 * collected faults into a test failure.
 */
#include "app_harness.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <cstdio>
#include <unistd.h>

namespace tavro::fakes {

ProcessSample sampleProcess(qint64 pid) {
    ProcessSample s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The kernel reports these values in kB, so "VmRSS:   20480 kB" becomes 20480 / 1024 =
            // 20.0. The argument is the length of the label to skip.
            const auto mb = [&line](int at) { return line.mid(at).trimmed().split(' ').first().toDouble() / 1024.0; };
            if (line.startsWith("VmRSS:"))
                s.rssMb = mb(6);
            else if (line.startsWith("RssAnon:"))
                s.rssAnonMb = mb(8);
            else if (line.startsWith("RssFile:"))
                s.rssFileMb = mb(8);
        }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The command name sits in parentheses and may itself hold spaces or ')', so splitting
        // starts after the last ')'. Piece 0 is then field 3 of the line, which puts field 14 at
        // f[11] and field 15 at f[12].
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // Fields 14 and 15 of the whole line (utime, stime) are 12 and 13 after the command.
        if (f.size() > 13)
            s.cpuSeconds = (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return s;
}

// QFile::copy never overwrites, so a second call with the same assetsDir returns false at the
// first icon already there. A source directory without icons also counts as failure.
bool addTrayIcons(const QString &assetsDir) {
    const QString from = QStringLiteral(TAVRO_TRAY_ASSETS "/");
    QDir().mkpath(assetsDir + QStringLiteral("/tray"));
    const QStringList icons = QDir(from).entryList({QStringLiteral("*.ico")});
    for (const QString &name : icons)
        if (!QFile::copy(from + name, assetsDir + QStringLiteral("/tray/") + name))
            return false;
    return !icons.isEmpty();
}

DevServerProcess::~DevServerProcess() {
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
}

// Port 0 lets the system pick a free port, so the real address is known only from what the server
// prints. Succeeds once both a URL and an account have been seen, within 15 seconds.
bool DevServerProcess::start(const QString &buildDir, const QStringList &extraArgs) {
    m_process.setProgram(buildDir + QStringLiteral("/tools/devserver/tavro-devserver"));
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")} + extraArgs);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    const QRegularExpression account(QStringLiteral("^\\s+(\\S+) / (\\S+)\\s"));
    return AutomationClient::waitUntil([&] {
        m_out += m_process.readAllStandardOutput();
        for (const QByteArray &raw : m_out.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            // Must come before the general TAVRO_ test, which would also match this line and put
            // the URL in diagnosisEnv instead.
            if (line.startsWith(QLatin1String("TAVRO_BACKEND_URL=")))
                url = line.mid(18).trimmed();
            else if (line.startsWith(QLatin1String("TAVRO_")) && line.contains(QLatin1Char('=')))
                diagnosisEnv.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).trimmed());
            const auto m = account.match(line);
            // The whole buffer is parsed again on each poll, and the isEmpty check keeps the first
            // account listed. A line "  alice / pw1 x" gives phone "alice" and password "pw1".
            if (m.hasMatch() && phone.isEmpty()) {
                phone = m.captured(1);
                password = m.captured(2);
            }
        }
        return !url.isEmpty() && !phone.isEmpty();
    }, 15000);
}

QString DevServerProcess::output() {
    m_out += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_out);
}

// With accountPhone "100", the line "orders of 100: A1 A2" yields A1 and A2. An empty list can
// mean either a line with no orders or no such line within 5 seconds.
QStringList DevServerProcess::orderNos(const QString &accountPhone) {
    const QByteArray prefix = "orders of " + accountPhone.toUtf8() + ": ";
    QStringList found;
    AutomationClient::waitUntil([&] {
        m_out += m_process.readAllStandardOutput();
        const QList<QByteArray> lines = m_out.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) // the last piece may be a line still arriving
            if (lines[i].startsWith(prefix)) {
                found = QString::fromUtf8(lines[i].mid(prefix.size())).split(QLatin1Char(' '), Qt::SkipEmptyParts);
                return true;
            }
        return false;
    }, 5000);
    return found;
}

// The client is built from the token, so m_token has to be declared before m_client in the class.
// start() passes the same token to the app through its environment.
AppProcess::AppProcess()
    : m_token(QByteArrayLiteral("e2e-") + QByteArray::number(QRandomGenerator::global()->generate64(), 16)), m_client(m_token) {}

// The app is stopped first so that faults() sees all it wrote to stderr. Destroy the object inside
// the test function it belongs to, since the failure is charged to whichever one is running.
AppProcess::~AppProcess() {
    m_process.kill();
    m_process.waitForFinished(3000);
    if (!QTest::currentTestFunction())
        return; // benchmarks and drivers decide for themselves
    const QStringList found = faults();
    if (!found.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("the app reported faults:\n") + found.join(QLatin1Char('\n'))), __FILE__, __LINE__);
}

void AppProcess::readStandardError() {
    const QByteArray chunk = m_process.readAllStandardError();
    if (chunk.isEmpty())
        return;
    m_stderr += chunk;
    std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr); // still visible in the test's output
}

// Drains stderr itself because output may have arrived without the ready signal having been
// handled yet. A line such as "Main.qml:12:5: x is not defined" counts as a fault, and so does any
// non-empty crash log in the support directory, including one left by an earlier run.
QStringList AppProcess::faults() {
    readStandardError();
    QStringList out;
    // What the engine prints for a failing binding or a QML error: "<url>.qml:<line>[:<col>]: ...".
    static const QRegularExpression qmlWarning(QStringLiteral("\\.qml:\\d+"));
    for (const QByteArray &raw : m_stderr.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (qmlWarning.match(line).hasMatch())
            out.append(QStringLiteral("QML warning: ") + line);
    }
    if (!m_supportDir.isEmpty()) {
        for (const QString name : {QStringLiteral("crash.log"), QStringLiteral("crash.log.1"), QStringLiteral("crash.log.2")}) {
            QFile f(m_supportDir + QStringLiteral("/crash/") + name);
            if (f.open(QIODevice::ReadOnly) && f.size() > 0)
                out.append(QStringLiteral("crash report in %1:\n").arg(name) + QString::fromUtf8(f.readAll()));
        }
    }
    return out;
}

bool AppProcess::start(const QString &buildDir, const QString &backendUrl, const QString &rootDir,
                       const QProcessEnvironment &extra) {
    const QString portFile = rootDir + QStringLiteral("/automation.port");
    // A port file left by an earlier run would otherwise be read at once and send the client to a
    // stale port.
    QFile::remove(portFile);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVRO_BACKEND_URL"), backendUrl);
    env.insert(QStringLiteral("TAVRO_AUTOMATION_TOKEN"), QString::fromUtf8(m_token));
    env.insert(QStringLiteral("TAVRO_AUTOMATION_PORT_FILE"), portFile);
    // Inserted last so the caller's values win over the defaults above. The support directory is
    // read afterwards to pick up an override, and if it is unset faults() skips the crash logs.
    env.insert(extra);
    m_supportDir = env.value(QStringLiteral("TAVRO_SUPPORT_DIR"));
    m_process.setProcessEnvironment(env);
    m_process.setProgram(m_executable.isEmpty() ? buildDir + QStringLiteral("/src/app/tavro-valdor") : m_executable);
    m_process.setArguments({QStringLiteral("--automation")});
    // Forwards only stdout; stderr has to stay readable here or faults() would have no QML
    // warnings to search.
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_stderr.clear();
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] { readStandardError(); });
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    quint16 port = 0;
    const bool ready = AutomationClient::waitUntil([&] {
        QFile f(portFile);
        // A missing, empty or non-numeric file leaves the port at 0, so polling goes on until the
        // app has written a usable number or 20 seconds pass.
        if (f.open(QIODevice::ReadOnly))
            port = quint16(f.readAll().trimmed().toUInt());
        return port != 0;
    }, 20000);
    return ready && m_client.connectTo(port);
}

bool AppProcess::waitCleanExit(int ms) {
    return m_process.waitForFinished(ms) && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QString AppProcess::status() { return m_client.status().value(QStringLiteral("status")).toString(); }

bool AppProcess::waitStatus(const QString &s, int ms) {
    return AutomationClient::waitUntil([&] { return status() == s; }, ms);
}

// The results of typing and clicking are not checked, so a rejected login shows up only as
// conn-power failing to appear before the wait ends.
bool AppProcess::signIn(const QString &phone, const QString &password) {
    if (!AutomationClient::waitUntil([&] { return m_client.visible(QStringLiteral("login-page")); }))
        return false;
    m_client.type(QStringLiteral("login-phone"), phone);
    m_client.type(QStringLiteral("login-password"), password);
    m_client.click(QStringLiteral("login-submit"));
    return AutomationClient::waitUntil([&] { return m_client.visible(QStringLiteral("conn-power")); });
}

} // namespace tavro::fakes
