#include "platform/linux/proc_processes.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <unistd.h>

namespace tavro::platform::linuxproc {
namespace {
QByteArray readSmall(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

// Field 3 of /proc/<pid>/stat, after the parenthesised command name.
char processState(const QString &pidDir) {
    const QByteArray stat = readSmall(pidDir + QStringLiteral("/stat"));
    const int close = stat.lastIndexOf(')');
    return (close >= 0 && close + 2 < stat.size()) ? stat.at(close + 2) : '?';
}
} // namespace

QList<pid_t> findByExecutable(const QString &name, const QString &underDir) {
    QList<pid_t> found;
    const QString scope = underDir.isEmpty() ? QString() : QDir(underDir).canonicalPath() + QLatin1Char('/');
    if (!underDir.isEmpty() && scope.size() == 1)
        return found; // the directory does not exist: nothing can run from it
    const pid_t self = ::getpid();
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        QString exe = QFile::symLinkTarget(dir + QStringLiteral("/exe"));
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        bool matches = false;
        if (!exe.isEmpty()) {
            matches = QFileInfo(exe).fileName() == name && (scope.isEmpty() || exe.startsWith(scope));
        } else if (scope.isEmpty()) {
            // Another user's process: its executable link is closed to us, its command name is not.
            matches = QString::fromUtf8(readSmall(dir + QStringLiteral("/comm"))).trimmed() == name.left(15);
        }
        if (matches && processState(dir) != 'Z')
            found.append(pid);
    }
    return found;
}

void killAll(const QList<pid_t> &pids) {
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
}

bool mayAdministerNetwork() {
    if (::geteuid() == 0)
        return true;
    const QList<QByteArray> lines = readSmall(QStringLiteral("/proc/self/status")).split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("CapEff:"))
            continue;
        bool ok = false;
        const qulonglong caps = line.mid(7).trimmed().toULongLong(&ok, 16);
        constexpr int kCapNetAdmin = 12;
        return ok && (caps >> kCapNetAdmin) & 1U;
    }
    return false;
}

} // namespace tavro::platform::linuxproc
