#include "platform/command_runner.h"
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <memory>
#ifdef Q_OS_WIN
#include <windows.h> // CREATE_NO_WINDOW
#endif

namespace tavro::platform {
namespace {
// A pause that owns its timer and takes its duration by value: nothing it needs lives in the
// caller's statement, so GCC 12's handling of temporaries around a suspension cannot reach it.
QCoro::Task<> pause(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}
} // namespace

QCoro::Task<CommandResult> runCommand(QString program, QStringList arguments, int timeoutMs, bool mergeStderr,
                                      QByteArray input) {
    auto proc = std::make_unique<QProcess>();
    proc->setProgram(program);
    proc->setArguments(arguments);
    if (mergeStderr) {
        proc->setProcessChannelMode(QProcess::MergedChannels);
    }
#ifdef Q_OS_WIN
    // No console window flashing up for each check.
    proc->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *a) { a->flags |= CREATE_NO_WINDOW; });
#endif
    proc->start(input.isNull() ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    if (!input.isNull()) {
        proc->write(input);
        proc->closeWriteChannel();
    }
    // The end is polled rather than awaited through QCoro's QProcess wrapper: this frame (and the
    // process it owns) is then only ever resumed from its own timer, never from inside one of the
    // process's signals, and no wrapper object has to outlive the statement that made it.
    QElapsedTimer elapsed;
    elapsed.start();
    int step = 5;
    while (proc->state() != QProcess::NotRunning && elapsed.elapsed() < timeoutMs) {
        co_await pause(step);
        step = std::min(step * 2, 50);
    }
    CommandResult result;
    if (proc->error() == QProcess::FailedToStart) {
        co_return result;
    }
    result.started = true;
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
