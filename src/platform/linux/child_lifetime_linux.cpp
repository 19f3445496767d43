// Linux: the core gets SIGKILL the moment the client's thread that started it ends, crash or not.
#include "platform/child_lifetime.h"
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tavro::platform {

void prepareChildToDieWithClient(QProcess &process) {
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The client died before the signal was armed: nobody would stop this core.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

void childStarted(QProcess &) {}

} // namespace tavro::platform
