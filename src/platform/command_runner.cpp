#include "platform/command_runner.h"
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTimer>
#include <QProcess>
#include <memory>

namespace tavro::platform {

QCoro::Task<CommandResult> runCommand(QString program, QStringList arguments, int timeoutMs, bool mergeStderr) {
    auto proc = std::make_unique<QProcess>();
    proc->setProgram(program);
    proc->setArguments(arguments);
    if (mergeStderr)
        proc->setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_WIN
    // No console window flashing up for each check.
    proc->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *a) { a->flags |= 0x08000000; });
#endif
    proc->start(QIODevice::ReadOnly);
    // A program that cannot be run never emits started(); watch the state instead of the signal.
    for (int waited = 0; proc->state() == QProcess::Starting && waited < timeoutMs; waited += 5)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    CommandResult result;
    if (proc->error() == QProcess::FailedToStart || proc->state() == QProcess::Starting)
        co_return result;
    result.started = true;
    if (proc->state() == QProcess::Running)
        co_await qCoro(proc.get()).waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (proc->state() != QProcess::NotRunning) {
        proc->kill();
        proc->waitForFinished(1000);
        co_return result;
    }
    result.output = QString::fromLocal8Bit(proc->readAllStandardOutput());
    result.exitCode = proc->exitStatus() == QProcess::NormalExit ? proc->exitCode() : -1;
    co_return result;
}

} // namespace tavro::platform
