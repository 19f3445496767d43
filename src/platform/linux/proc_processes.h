#pragma once
// Processes found through /proc, by the file name of their executable.
#include <QList>
#include <QtGlobal>
#include <QString>
#include <sys/types.h>

namespace tavro::platform::linuxproc {

// Live processes (zombies excluded, this process excluded) whose executable's file name is `name`;
// with `underDir`, only those whose executable lies inside that directory.
QList<pid_t> findByExecutable(const QString &name, const QString &underDir = {});
// Live processes run from exactly the file `executablePath` (also once that file has been replaced)
// and owned by this process's effective user; this process excluded.
QList<pid_t> findOwnByPath(const QString &executablePath);
// SIGKILL to each; errors (gone, not permitted) are ignored.
void killAll(const QList<pid_t> &pids);
// Root, or CAP_NET_ADMIN in the effective capability set.
bool mayAdministerNetwork();

// Who listens on 127.0.0.1:`port` (TCP): `pid` itself (one of its descriptors is the listening
// socket), someone else, or nobody yet.
enum class ListenerOwner { none, process, other };
ListenerOwner loopbackListenerOwner(quint16 port, pid_t pid);

} // namespace tavro::platform::linuxproc
