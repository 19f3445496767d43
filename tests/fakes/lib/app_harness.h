#pragma once
// Runs the real programs for end-to-end tests and benchmarks: the development server and the
// client executable with its automation channel (offscreen), both ended with the harness.
#include "automation_client.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace tavro::fakes {

// Copies the repository's tray icons into <assetsDir>/tray.
bool addTrayIcons(const QString &assetsDir);

class DevServerProcess {
public:
    ~DevServerProcess();
    // Starts tools/devserver from the build directory and reads its URL and first demo account.
    bool start(const QString &buildDir, const QStringList &extraArgs = {});
    QString url, phone, password;
    // A demo account's order numbers, oldest first, as the server printed them.
    QStringList orderNos(const QString &accountPhone);

private:
    QProcess m_process;
    QByteArray m_out;
};

class AppProcess {
public:
    AppProcess();
    ~AppProcess();
    // Starts the client (offscreen, --automation) with this process's environment plus `extra`,
    // and connects to its automation channel.
    bool start(const QString &buildDir, const QString &backendUrl, const QString &rootDir,
               const QProcessEnvironment &extra = {});
    qint64 pid() const { return m_process.processId(); }
    AutomationClient &client() { return m_client; }
    QString status();
    bool waitStatus(const QString &status, int ms = 30000);
    // Signs in on the sign-in screen and waits for the connection screen.
    bool signIn(const QString &phone, const QString &password);

private:
    QProcess m_process;
    QByteArray m_token;
    AutomationClient m_client;
};

} // namespace tavro::fakes
