#pragma once
// Runs the real programs for end-to-end tests and benchmarks: the development server and the
// client executable with its automation channel (offscreen), both ended with the harness.
#include "automation_client.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tavro::fakes {

// Resident memory and CPU time used so far by a process (Linux /proc), for benchmarks.
struct ProcessSample {
    double rssMb = 0;
    double rssAnonMb = 0; // heap, stacks, JavaScript heap
    double rssFileMb = 0; // pages of the executable, libraries and fonts
    double cpuSeconds = 0;
};
ProcessSample sampleProcess(qint64 pid);

// Copies the repository's tray icons into <assetsDir>/tray.
bool addTrayIcons(const QString &assetsDir);

class DevServerProcess {
public:
    ~DevServerProcess();
    // Starts tools/devserver from the build directory and reads its URL and first demo account.
    bool start(const QString &buildDir, const QStringList &extraArgs = {});
    QString url, phone, password;
    // The diagnosis endpoints it serves, as the app's settings (TAVRO_CONNECTIVITY_URL, …).
    QProcessEnvironment diagnosisEnv;
    // Everything it printed so far (tickets appear as "ticket: …" lines).
    QString output();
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
    // Runs this executable instead of the build's (a copy in a test installation directory).
    void setExecutable(const QString &path) { m_executable = path; }
    // True when the process ended by itself within ms with exit code 0.
    bool waitForCleanExit(int ms) {
        return m_process.waitForFinished(ms) && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    qint64 pid() const { return m_process.processId(); }
    // True once the client has ended by itself (normally, exit code 0) within `ms`.
    bool waitCleanExit(int ms);
    AutomationClient &client() { return m_client; }
    QString status();
    bool waitStatus(const QString &status, int ms = 30000);
    // Signs in on the sign-in screen and waits for the connection screen.
    bool signIn(const QString &phone, const QString &password);
    // QML warnings the app printed and crash reports it wrote so far. Under QtTest, the harness
    // fails the running test with them when it ends the app: a warning is a fault, not noise.
    QStringList faults();

private:
    void readStandardError();

    QProcess m_process;
    QByteArray m_stderr;
    QString m_supportDir;
    QByteArray m_token;
    AutomationClient m_client;
    QString m_executable;
};

} // namespace tavro::fakes
