/*
 * Starts the development server and the client as child processes and waits until each can be
 * used. The server prints its URL and demo accounts on standard output, kept in one buffer that
 * both start and orderNos search. The client writes its automation port to a file, and the harness
 * connects there with a token passed through the environment. The server has to start first,
 * because the client is given its URL.
 */
#include "app_harness.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace tavro::fakes {

// QFile::copy does not overwrite, so a second call on the same directory returns false, as does a
// source without .ico files.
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

bool DevServerProcess::start(const QString &buildDir, const QStringList &extraArgs) {
    m_process.setProgram(buildDir + QStringLiteral("/tools/devserver/tavro-devserver"));
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")} + extraArgs);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    // Matches an indented "phone / password" line; the whitespace required after the password
    // keeps a half-received one from matching.
    const QRegularExpression account(QStringLiteral("^\\s+(\\S+) / (\\S+)\\s"));
    return AutomationClient::waitUntil([&] {
        m_out += m_process.readAllStandardOutput();
        // The whole buffer is parsed again on each poll, so a URL cut short by a partial read is
        // replaced once the rest arrives.
        for (const QByteArray &raw : m_out.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("TAVRO_BACKEND_URL=")))
                url = line.mid(18).trimmed();
            const auto m = account.match(line);
            if (m.hasMatch() && phone.isEmpty()) {
                phone = m.captured(1);
                password = m.captured(2);
            }
        }
        return !url.isEmpty() && !phone.isEmpty();
    }, 15000);
}

// Lines that start has already read are still in m_out and are found too; without a match the list
// comes back empty after 5 s.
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

// m_client is built from m_token, so m_token must stay declared before it in the class.
AppProcess::AppProcess()
    : m_token(QByteArrayLiteral("e2e-") + QByteArray::number(QRandomGenerator::global()->generate64(), 16)), m_client(m_token) {}

AppProcess::~AppProcess() {
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool AppProcess::start(const QString &buildDir, const QString &backendUrl, const QString &rootDir,
                       const QProcessEnvironment &extra) {
    const QString portFile = rootDir + QStringLiteral("/automation.port");
    // A port left by an earlier run in the same root would end the wait below too early.
    QFile::remove(portFile);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TAVRO_BACKEND_URL"), backendUrl);
    env.insert(QStringLiteral("TAVRO_AUTOMATION_TOKEN"), QString::fromUtf8(m_token));
    env.insert(QStringLiteral("TAVRO_AUTOMATION_PORT_FILE"), portFile);
    // Inserted last, so extra wins over the values set above.
    env.insert(extra);
    m_process.setProcessEnvironment(env);
    m_process.setProgram(buildDir + QStringLiteral("/src/app/tavro-valdor"));
    m_process.setArguments({QStringLiteral("--automation")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    quint16 port = 0;
    const bool ready = AutomationClient::waitUntil([&] {
        QFile f(portFile);
        // An empty or non-numeric file gives 0, which keeps the poll going.
        if (f.open(QIODevice::ReadOnly))
            port = quint16(f.readAll().trimmed().toUInt());
        return port != 0;
    }, 20000);
    return ready && m_client.connectTo(port);
}

QString AppProcess::status() { return m_client.status().value(QStringLiteral("status")).toString(); }

bool AppProcess::waitStatus(const QString &s, int ms) {
    return AutomationClient::waitUntil([&] { return status() == s; }, ms);
}

bool AppProcess::signIn(const QString &phone, const QString &password) {
    if (!AutomationClient::waitUntil([&] { return m_client.visible(QStringLiteral("login-page")); }))
        return false;
    // The results of typing and clicking are not checked; a failed step shows as conn-power not
    // appearing in time.
    m_client.type(QStringLiteral("login-phone"), phone);
    m_client.type(QStringLiteral("login-password"), password);
    m_client.click(QStringLiteral("login-submit"));
    return AutomationClient::waitUntil([&] { return m_client.visible(QStringLiteral("conn-power")); });
}

} // namespace tavro::fakes
