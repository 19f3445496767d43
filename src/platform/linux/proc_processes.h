#pragma once
// Processes found through /proc, by the file name of their executable.
#include <QList>
#include <QString>
#include <sys/types.h>

namespace tavro::platform::linuxproc {

// Live processes (zombies excluded, this process excluded) whose executable's file name is `name`;
// with `underDir`, only those whose executable lies inside that directory.
QList<pid_t> findByExecutable(const QString &name, const QString &underDir = {});
// SIGKILL to each; errors (gone, not permitted) are ignored.
void killAll(const QList<pid_t> &pids);
// Root, or CAP_NET_ADMIN in the effective capability set.
bool mayAdministerNetwork();

} // namespace tavro::platform::linuxproc
