/*
 * Answers questions about running processes from /proc: which ones run a given executable, whether
 * this process may change network settings, and who listens on a loopback port. The two finders
 * both skip this process and zombies and return pids that killAll accepts; one matches by file
 * name, the other by exact path and owner. Nothing is cached, and a process may end in the middle
 * of a scan, so an entry that can no longer be read is treated as empty or passed over.
 */
#include "platform/linux/proc_processes.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::platform::linuxproc {
namespace {
QByteArray readSmall(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

// Field 3 of /proc/<pid>/stat, after the parenthesised command name.
char processState(const QString &pidDir) {
    // The command name may itself contain spaces and parentheses, so the last ')' is the one that
    // ends it. In "42 (a) b) S 1" the state is two characters after it: 'S'.
    const QByteArray stat = readSmall(pidDir + QStringLiteral("/stat"));
    const int close = stat.lastIndexOf(')');
    return (close >= 0 && close + 2 < stat.size()) ? stat.at(close + 2) : '?';
}
} // namespace

QList<pid_t> findByExecutable(const QString &name, const QString &underDir) {
    QList<pid_t> found;
    // The trailing slash keeps /opt/app from also matching programs under /opt/app2. A missing
    // directory has an empty canonical path, which leaves only the slash.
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
        // The kernel adds this ten-character ending once the running file was removed or replaced,
        // as an update does; without the cut such a process would not be found.
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        // With a directory given, a process whose link cannot be read is left out, since its
        // location is unknown. Without one, the command name decides; the kernel keeps only 15
        // characters of it, hence the shortened comparison.
        bool matches = false;
        if (!exe.isEmpty()) {
            matches = QFileInfo(exe).fileName() == name && (scope.isEmpty() || exe.startsWith(scope));
        } else if (scope.isEmpty()) {
            // Another user's process: its executable link is closed to us, its command name is not.
            matches = QString::fromUtf8(readSmall(dir + QStringLiteral("/comm"))).trimmed() == name.left(15);
        }
        // A zombie has already ended and only waits for its parent to collect it, so there is
        // nothing left to kill.
        if (matches && processState(dir) != 'Z')
            found.append(pid);
    }
    return found;
}

QList<pid_t> findOwnByPath(const QString &executablePath) {
    QList<pid_t> found;
    // The kernel's exe link names the real file, so symbolic links in the given path must be
    // resolved before the two can be equal.
    const QString wanted = QFileInfo(executablePath).canonicalFilePath();
    if (wanted.isEmpty())
        return found; // no such file: nothing can run from it
    const pid_t self = ::getpid();
    const uid_t me = ::geteuid();
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        const QByteArray dir = "/proc/" + entry.toLatin1();
        struct stat info {};
        if (::stat(dir.constData(), &info) != 0 || info.st_uid != me)
            continue; // another user's process, however its file is named
        QString exe = QFile::symLinkTarget(QString::fromLatin1(dir) + QStringLiteral("/exe"));
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (exe == wanted && processState(QString::fromLatin1(dir)) != 'Z')
            found.append(pid);
    }
    return found;
}

// The result of each kill is ignored, so a process that has already ended does not keep the others
// from being signalled.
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
        // The mask is hexadecimal, one bit per capability: 0000000000001000 shifted right by 12
        // leaves 1, so the right is present. Text that does not parse counts as not permitted.
        const qulonglong caps = line.mid(7).trimmed().toULongLong(&ok, 16);
        constexpr int kCapNetAdmin = 12;
        return ok && (caps >> kCapNetAdmin) & 1U;
    }
    return false;
}

ListenerOwner loopbackListenerOwner(quint16 port, pid_t pid) {
    // /proc/net/tcp{,6}: "sl local_address rem_address st ... inode"; addresses in hex, 0A = LISTEN.
    // Whatever takes connections to 127.0.0.1 counts: loopback, every address, and a dual-stack
    // IPv6 socket on every address or on the mapped loopback address.
    static const QList<QByteArray> reaching{"0100007F", "00000000", "00000000000000000000000000000000",
                                            "0000000000000000FFFF00000100007F"};
    // The tables print ports as four uppercase hex digits: 1080 is looked for as "0438".
    const QByteArray wanted = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QList<QByteArray> inodes;
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table(QString::fromLatin1(path));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = table.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            if (f.size() < 10 || f[3] != "0A")
                continue;
            const QList<QByteArray> local = f[1].split(':');
            // Stored in the form a descriptor's link has, such as "socket:[12345]", so the two
            // lists can be compared directly below.
            if (local.size() == 2 && local[1] == wanted && reaching.contains(local[0]))
                inodes.append("socket:[" + f[9] + ']');
        }
    }
    if (inodes.isEmpty())
        return ListenerOwner::none;
    // Every socket that could take the connection must be one of the process's own descriptors.
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
    QList<QByteArray> own;
    // If the descriptors cannot be listed, because the process ended or belongs to another user,
    // the list stays empty and the answer becomes other.
    if (DIR *dir = ::opendir(fdDir.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            char target[64] = {};
            const QByteArray link = fdDir + '/' + entry->d_name;
            const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
            if (n > 0)
                own.append(QByteArray(target, int(n)));
        }
        ::closedir(dir);
    }
    // One listener outside the process is enough for other, even when the process holds a matching
    // socket too, because a connection might reach either.
    for (const QByteArray &inode : inodes)
        if (!own.contains(inode))
            return ListenerOwner::other;
    return ListenerOwner::process;
}

} // namespace tavro::platform::linuxproc
