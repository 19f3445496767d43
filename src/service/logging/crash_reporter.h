#pragma once
// Every error that reaches a top-level hook becomes one multi-line report in a size-rotated file of
// its own, redacted like the log, and one "crash" line in the log.
#include "service/logging/rotating_file.h"
#include "service/logging/serial_writer.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <optional>

namespace tavro {

class CrashReporter {
public:
    // Source labels of the three hooks.
    static constexpr const char *kTopLevel = "toplevel";
    static constexpr const char *kPlatform = "platform";
    static constexpr const char *kUiFramework = "ui";
    static constexpr qint64 kRotateBytes = 524288;

    static CrashReporter &instance();

    QCoro::Task<> init();
    void record(std::exception_ptr error, std::optional<QString> stack, const QString &source,
                std::optional<QString> extra = std::nullopt);
    void record(const std::exception &error, std::optional<QString> stack, const QString &source,
                std::optional<QString> extra = std::nullopt);

    // The concrete class name of the error, demangled ("std::runtime_error", "tavro::ApiError").
    static QString typeName(const std::exception &error);
    static QString formatReport(const QString &typeName, const QString &summary, const std::optional<QString> &stack,
                                const QString &source, const std::optional<QString> &extra);

    void flush() { m_writer.drain(); }
    void resetForTests();

private:
    CrashReporter();
    void recordText(const QString &type, const QString &summary, const std::optional<QString> &stack,
                    const QString &source, const std::optional<QString> &extra);
    RotatingFile m_file;
    SerialWriter m_writer;
};

} // namespace tavro
