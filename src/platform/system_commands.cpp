/*
 * Keeps the process's one SystemCommands object, made natively on first request unless one was
 * injected, and decides from a listener table whether a single process owns a loopback port.
 */
#include "platform/system_commands.h"

namespace tavro::platform {
namespace {
std::shared_ptr<SystemCommands> &slot() {
    static std::shared_ptr<SystemCommands> s;
    return s;
}
} // namespace

std::shared_ptr<SystemCommands> systemCommands() {
    if (!slot())
        slot() = makeNativeSystemCommands();
    return slot();
}

void setSystemCommands(std::shared_ptr<SystemCommands> commands) { slot() = std::move(commands); }

bool loopbackListenersOwnedBy(const std::vector<TcpListener> &table, quint16 port, qint64 pid) {
    bool any = false;
    for (const TcpListener &l : table) {
        // Another loopback address such as 0x7F000002 does not count, since it would not take a
        // connection to 127.0.0.1.
        if (l.port != port || (l.address != 0x7F000001u && l.address != 0))
            continue;
        if (l.pid != pid)
            return false;
        any = true;
    }
    return any;
}

} // namespace tavro::platform
