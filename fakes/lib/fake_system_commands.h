#pragma once
// System commands for tests: the administrator answer is a switch, and the core processes it finds
// and kills are only those started from one directory (the test's sidecar directory), so parallel
// tests never touch each other's cores. Every call is counted.
#include "platform/system_commands.h"
#include <QString>

namespace tavro::test {

class FakeSystemCommands : public platform::SystemCommands {
public:
    explicit FakeSystemCommands(QString scopeDir) : m_scope(std::move(scopeDir)) {}

    bool elevated = true;
    bool killWorks = true;      // false: kills are counted but nothing dies
    bool pretendRunning = false; // a core "runs" whatever the scan finds
    bool realAdapterCommand = false; // the adapter clean-up runs the system's own command (PATH decides)

    int elevatedChecks = 0;
    int existsChecks = 0;
    int kills = 0;
    int adapterCleanups = 0;

    QCoro::Task<bool> isElevated() override;
    QCoro::Task<bool> coreProcessExists() override;
    QCoro::Task<> killCoreProcesses() override;
    QCoro::Task<> disableTunAdapter() override;

    // Fake cores currently running from the scope directory (real /proc scan).
    int runningCores() const;

private:
    QString m_scope;
};

} // namespace tavro::test
