/*
 * Points the process at a temporary tree and reads back what the logger and crash reporter wrote
 * there. The constructor changes process-wide state, such as environment variables, and the
 * destructor does not restore it, so the latest TestEnv decides the paths. logText and crashText
 * flush before they read, because queued lines may not have reached the file yet.
 */
#include "support/test_env.h"
#include "platform/platform.h"
#include "service/logging/app_logger.h"
#include "service/logging/crash_reporter.h"
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tavro::test {

TestEnv::TestEnv() {
    QStandardPaths::setTestModeEnabled(true);
    QDir().mkpath(m_root.path() + QStringLiteral("/home"));
    qputenv("HOME", (m_root.path() + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("TAVRO_SUPPORT_DIR", supportDir().toUtf8());
    qputenv("TAVRO_STORE_KEY", "file");
    qunsetenv("APPDATA");
    AppLogger::instance().resetForTests();
    CrashReporter::instance().resetForTests();
    platform::Platform::set(platform::Platform::makeNative());
}

TestEnv::~TestEnv() {
    // m_root is destroyed only after this body, so queued lines are written while their directory
    // still exists.
    AppLogger::instance().flush();
    CrashReporter::instance().flush();
}

QString TestEnv::supportDir() const { return m_root.path() + QStringLiteral("/support"); }

QByteArray TestEnv::readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray TestEnv::logText() {
    AppLogger::instance().flush();
    return readFile(supportDir() + QStringLiteral("/logs/app.log"));
}

QByteArray TestEnv::crashText() {
    CrashReporter::instance().flush();
    return readFile(supportDir() + QStringLiteral("/crash/crash.log"));
}

} // namespace tavro::test
