#pragma once
// The normal end of the process, whoever asks for it: SIGTERM, SIGINT and SIGHUP (Unix) and the
// desktop session ending (both systems) shut the connection service down — the core stops and
// run_config.json goes with it — flush the logs, then end the event loop. A terminated client
// must not leave its core running with the control secret on disk.
#include <QCoro/QCoroTask>

class QGuiApplication;

namespace tavro {

// Installs the signal and session-end handlers; call once, right after the application exists.
void installCleanExit(QGuiApplication &app);
// Stops the connection service (when one was created) and flushes the log and crash queues.
QCoro::Task<> shutdownForExit();

} // namespace tavro
