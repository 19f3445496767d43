#pragma once
// Runs a system command to completion without blocking the event loop, its output captured as text.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace tavro::platform {

struct CommandResult {
    bool started = false; // false: the program could not be run at all
    int exitCode = -1;    // -1 when it did not finish normally
    QString output;       // standard output (standard error is merged in when asked)
};

// `input`, when given, is written to the command's standard input, which is then closed.
QCoro::Task<CommandResult> runCommand(QString program, QStringList arguments, int timeoutMs = 15000,
                                      bool mergeStderr = false, QByteArray input = {});

} // namespace tavro::platform
