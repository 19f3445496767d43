/*
 * Turns an exception into a readable text block, writes it to a rotating crash file and leaves a
 * short line in the application log. Both record overloads end in recordText, which formats on the
 * calling thread and posts the file write to m_writer. The file is touched only by the writer's
 * jobs, or after a drain, so m_file needs no lock here.
 */
#include "service/logging/crash_reporter.h"
#include "service/logging/app_logger.h"
#include "build_config.h"
#include "service/clock.h"
#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace tavro {

CrashReporter &CrashReporter::instance() {
    static CrashReporter reporter;
    return reporter;
}

CrashReporter::CrashReporter() : m_file(QStringLiteral("crash"), QStringLiteral("crash.log"), kRotateBytes, 2) {}

// The file is prepared on the writer as well, which keeps it in order with reports posted before
// or after. The result of m_file.init() is not passed on.
QCoro::Task<> CrashReporter::init() {
    std::function<void()> job = [this] { m_file.init(); };
    co_await m_writer.run(std::move(job));
}

// typeid on a reference to a polymorphic class yields the dynamic type, so an error caught as
// std::exception still reports its concrete class.
QString CrashReporter::typeName(const std::exception &error) {
    const char *raw = typeid(error).name();
#if defined(__GNUG__)
    int status = 0;
    // The demangler allocates the name with malloc, hence the free once it is copied. If it fails,
    // the raw name is returned at the end.
    char *demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromLatin1(demangled);
        std::free(demangled);
        return name;
    }
#else
    // MSVC names read "class tavro::ApiError".
    QString name = QString::fromLatin1(raw);
    // "class tavro::ApiError" loses six characters and becomes "tavro::ApiError".
    for (const char *prefix : {"class ", "struct "})
        if (name.startsWith(QLatin1String(prefix)))
            return name.mid(int(strlen(prefix)));
    return name;
#endif
    return QString::fromLatin1(raw);
}

// Summary, extra and stack pass through the redactor because they can carry free text. Type and
// source are written as they come, so callers must not put user data in them.
QString CrashReporter::formatReport(const QString &type, const QString &summary, const std::optional<QString> &stack,
                                    const QString &source, const std::optional<QString> &extra) {
    QString r;
    r += QStringLiteral("========== CRASH ==========\n");
    r += QStringLiteral("time:     ") + nowLocalIso() + QLatin1Char('\n');
    r += QStringLiteral("source:   ") + source + QLatin1Char('\n');
    r += QStringLiteral("type:     ") + type + QLatin1Char('\n');
    r += QStringLiteral("platform: windows\n");
    r += QStringLiteral("version:  ") + BuildConfig::fullVersion() + QLatin1Char('\n');
    r += QStringLiteral("summary:  ") + LogRedactor::redact(summary) + QLatin1Char('\n');
    if (extra)
        r += QStringLiteral("widget_tree:\n") + LogRedactor::redact(*extra) + QLatin1Char('\n');
    else
        r += QLatin1Char('\n');
    r += QStringLiteral("stack:\n");
    // A missing stack and an empty one read the same.
    r += (stack && !stack->isEmpty() ? LogRedactor::redact(*stack) : QStringLiteral("(no stack)")) + QLatin1Char('\n');
    r += QStringLiteral("===========================\n");
    return r;
}

void CrashReporter::recordText(const QString &type, const QString &summary, const std::optional<QString> &stack,
                               const QString &source, const std::optional<QString> &extra) {
    QByteArray report;
    try {
        report = formatReport(type, summary, stack, source, extra).toUtf8();
    } catch (...) {
        // A report that cannot be built is lost; the hook that called us never sees a second error.
    }
    // An empty report means formatting threw, and no write is queued. The log line below is still
    // sent, and it leaves out the summary and the stack.
    if (!report.isEmpty())
        m_writer.post([this, report = std::move(report)] { m_file.write(report); });
    AppLogger::instance().error(QStringLiteral("crash"), source + QStringLiteral(" \u00B7 ") + type);
}

void CrashReporter::record(const std::exception &error, std::optional<QString> stack, const QString &source,
                           std::optional<QString> extra) {
    recordText(typeName(error), QString::fromUtf8(error.what()), stack, source, extra);
}

// Rethrowing is the way to look inside an exception_ptr, so error must not be null. A
// std::exception goes on to the other overload; anything else has no name or text to read and gets
// fixed ones.
void CrashReporter::record(std::exception_ptr error, std::optional<QString> stack, const QString &source,
                           std::optional<QString> extra) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        record(e, std::move(stack), source, std::move(extra));
    } catch (...) {
        recordText(QStringLiteral("unknown"), QStringLiteral("non-standard exception"), stack, source, extra);
    }
}

void CrashReporter::resetForTests() {
    // Queued jobs use m_file, so they must finish before it is replaced.
    m_writer.drain();
    m_file = RotatingFile(QStringLiteral("crash"), QStringLiteral("crash.log"), kRotateBytes, 2);
}

} // namespace tavro
