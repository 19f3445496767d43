// Linux: root or CAP_NET_ADMIN instead of `net session`, a /proc scan instead of `tasklist`,
// SIGKILL by executable name instead of `taskkill /F`, `ip link set tavro-tun down` instead of netsh.
#include "platform/assets.h"
#include "platform/command_runner.h"
#include "platform/linux/proc_processes.h"
#include "platform/system_commands.h"

namespace tavro::platform {
namespace {
class LinuxSystemCommands final : public SystemCommands {
public:
    QCoro::Task<bool> isElevated() override { co_return linuxproc::mayAdministerNetwork(); }
    QCoro::Task<bool> coreProcessExists() override {
        co_return !linuxproc::findByExecutable(coreExecutableName()).isEmpty();
    }
    QCoro::Task<> killCoreProcesses() override {
        linuxproc::killAll(linuxproc::findByExecutable(coreExecutableName()));
        co_return;
    }
    QCoro::Task<> disableTunAdapter() override {
        const QStringList args{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("tavro-tun"), QStringLiteral("down")};
        const QString program = QStringLiteral("ip");
        const CommandResult result = co_await runCommand(program, args);
        Q_UNUSED(result)
    }
};
} // namespace

bool controlListenerIsOwn(quint16 port, qint64 pid) {
    return linuxproc::loopbackListenerOwner(port, static_cast<pid_t>(pid)) == linuxproc::ListenerOwner::process;
}

std::shared_ptr<SystemCommands> makeNativeSystemCommands() { return std::make_shared<LinuxSystemCommands>(); }

} // namespace tavro::platform
