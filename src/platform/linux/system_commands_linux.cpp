// Linux: root or CAP_NET_ADMIN for the administrator check, a /proc scan for this user's processes
// run from the sidecar file (SIGKILL ends them), `ip link set tavro-tun down` for the adapter.
#include "platform/assets.h"
#include "platform/command_runner.h"
#include "platform/linux/proc_processes.h"
#include "platform/platform.h"
#include "platform/system_commands.h"

namespace tavro::platform {
namespace {

class LinuxSystemCommands final : public SystemCommands {
public:
    QCoro::Task<bool> isElevated() override { co_return linuxproc::mayAdministerNetwork(); }
    // Only this client's cores: run from the sidecar file and owned by this user. The client may run
    // as root, and another user's sing-box is none of its business.
    QCoro::Task<bool> coreProcessExists() override { co_return !linuxproc::findOwnByPath(coreProgramPath()).isEmpty(); }
    QCoro::Task<> killCoreProcesses() override {
        linuxproc::killAll(linuxproc::findOwnByPath(coreProgramPath()));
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
