/*
 * Finds cores by scanning /proc for executables inside one directory; the existence check and the
 * kill both use that scan. The elevation and adapter commands touch nothing.
 */
#include "scoped_core_commands.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/types.h>

namespace tavro::test {

QList<qint64> corePids(const QString &sidecarDir) {
    QList<qint64> pids;
    const QString dir = QFileInfo(sidecarDir).canonicalFilePath();
    // With dir empty, the prefix below would be "/" and match nearly every process, which
    // killCoreProcesses would then kill.
    if (dir.isEmpty()) return pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        if (!exe.startsWith(dir + QLatin1Char('/'))) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray s = stat.readAll();
            // The name in parentheses may itself hold ')', so the last one counts: in "42 (core) Z
            // 1" it is at 8, the state at 10.
            const int close = s.lastIndexOf(')');
            if (close > 0 && s.mid(close + 2, 1) == "Z") continue; // exited, not yet reaped
        }
        pids << pid;
    }
    return pids;
}

QCoro::Task<bool> ScopedCoreCommands::isElevated() { co_return true; }

QCoro::Task<bool> ScopedCoreCommands::coreProcessExists() { co_return !corePids(m_dir).isEmpty(); }

QCoro::Task<> ScopedCoreCommands::killCoreProcesses() {
    for (qint64 pid : corePids(m_dir)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    co_return;
}

QCoro::Task<> ScopedCoreCommands::disableTunAdapter() { co_return; }

} // namespace tavro::test
