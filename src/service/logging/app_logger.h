#pragma once
// The one application log: redacted, size-rotated, written off the UI thread. Calls never block
// and never fail; any file error only loses records.
#include "service/logging/log_redactor.h"
#include "service/logging/rotating_file.h"
#include "service/logging/serial_writer.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <atomic>
#include <memory>

namespace tavro {

enum class LogLevel { info, warn, error };

class AppLogger {
public:
    static AppLogger &instance();

    QCoro::Task<> init();
    void info(const QString &tag, const QString &message) { log(LogLevel::info, tag, message); }
    void warn(const QString &tag, const QString &message) { log(LogLevel::warn, tag, message); }
    void error(const QString &tag, const QString &message) { log(LogLevel::error, tag, message); }
    void log(LogLevel level, const QString &tag, const QString &message);

    static QString formatRecord(LogLevel level, const QString &tag, const QString &message);

    bool isReady() const { return m_ready.load(); }
    // Waits for queued writes (tests, benchmarks, process exit).
    void flush() { m_writer.drain(); }
    // Forgets the prepared path so the next write looks up the support directory again (tests).
    void resetForTests();

    static constexpr qint64 kRotateBytes = 1048576;

private:
    AppLogger();
    RotatingFile m_file;
    std::atomic<bool> m_ready{false};
    SerialWriter m_writer; // last: joined before the file it writes is destroyed
};

} // namespace tavro
