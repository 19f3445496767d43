/*
 * Each override raises its counter before it looks at a switch, so a call counts even when it does
 * nothing else. Finding and killing use the same executable name and m_scope.
 */
#include "fake_system_commands.h"
#include "platform/assets.h"
#include "platform/linux/proc_processes.h"

namespace tavro::test {

QCoro::Task<bool> FakeSystemCommands::isElevated() {
    ++elevatedChecks;
    co_return elevated;
}

QCoro::Task<bool> FakeSystemCommands::coreProcessExists() {
    ++existsChecks;
    // The switch is tested first, so with pretendRunning set the answer stays true even after a
    // kill.
    co_return pretendRunning || runningCores() > 0;
}

QCoro::Task<> FakeSystemCommands::killCoreProcesses() {
    ++kills;
    if (killWorks)
        platform::linuxproc::killAll(platform::linuxproc::findByExecutable(platform::coreExecutableName(), m_scope));
    co_return;
}

QCoro::Task<> FakeSystemCommands::disableTunAdapter() {
    ++adapterCleanups;
    if (realAdapterCommand) {
        const auto native = platform::makeNativeSystemCommands();
        co_await native->disableTunAdapter();
    }
}

int FakeSystemCommands::runningCores() const {
    return static_cast<int>(platform::linuxproc::findByExecutable(platform::coreExecutableName(), m_scope).size());
}

} // namespace tavro::test
