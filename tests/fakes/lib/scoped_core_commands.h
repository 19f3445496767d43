#pragma once
// Operating-system commands confined to the cores started from one sidecar directory, so tests and
// benchmarks running side by side never find or kill each other's cores (the native commands act
// on every process of the core's name).
#include "platform/system_commands.h"
#include <QList>
#include <QString>

namespace tavro::test {

// Process ids of running (not zombie) processes whose executable lies in sidecarDir.
QList<qint64> corePids(const QString &sidecarDir);

class ScopedCoreCommands : public platform::SystemCommands {
public:
    explicit ScopedCoreCommands(QString sidecarDir) : m_dir(std::move(sidecarDir)) {}
    QCoro::Task<bool> isElevated() override;
    QCoro::Task<bool> coreProcessExists() override;
    QCoro::Task<> killCoreProcesses() override;
    QCoro::Task<> disableTunAdapter() override;

private:
    QString m_dir;
};

} // namespace tavro::test
