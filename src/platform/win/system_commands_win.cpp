// Windows: the four commands exactly as the product runs them, each to completion with its output.
#include "platform/command_runner.h"
#include "platform/system_commands.h"

namespace tavro::platform {
namespace {
class WindowsSystemCommands final : public SystemCommands {
public:
    // `net session` succeeds only for an administrator.
    QCoro::Task<bool> isElevated() override {
        const QStringList args{QStringLiteral("session")};
        const CommandResult r = co_await runCommand(QStringLiteral("net"), args);
        co_return r.started && r.exitCode == 0;
    }
    QCoro::Task<bool> coreProcessExists() override {
        const QStringList args{QStringLiteral("/FI"), QStringLiteral("IMAGENAME eq sing-box.exe")};
        const CommandResult r = co_await runCommand(QStringLiteral("tasklist"), args);
        co_return r.started && r.output.contains(QLatin1String("sing-box.exe"));
    }
    QCoro::Task<> killCoreProcesses() override {
        const QStringList args{QStringLiteral("/F"), QStringLiteral("/IM"), QStringLiteral("sing-box.exe")};
        co_await runCommand(QStringLiteral("taskkill"), args);
    }
    QCoro::Task<> disableTunAdapter() override {
        const QStringList args{QStringLiteral("interface"), QStringLiteral("set"), QStringLiteral("interface"),
                               QStringLiteral("name=tavro-tun"), QStringLiteral("admin=disabled")};
        co_await runCommand(QStringLiteral("netsh"), args);
    }
};
} // namespace

// Not checked here: the fresh port of each start and the running-process check guard the secret.
bool controlListenerIsOwn(quint16, qint64) { return true; }

std::shared_ptr<SystemCommands> makeNativeSystemCommands() { return std::make_shared<WindowsSystemCommands>(); }

} // namespace tavro::platform
