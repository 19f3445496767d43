#include "service/logging/app_logger.h"
#include "service/clock.h"

namespace tavro {

AppLogger &AppLogger::instance() {
    static AppLogger logger;
    return logger;
}

AppLogger::AppLogger() : m_file(QStringLiteral("logs"), QStringLiteral("app.log"), kRotateBytes, 3) {}

QCoro::Task<> AppLogger::init() {
    // The job is a named local, not a temporary of the awaited expression (GCC 12).
    std::function<void()> job = [this] {
        if (m_file.init())
            m_ready = true;
    };
    co_await m_writer.run(std::move(job));
}

namespace {
// The whole record in one buffer: time, level, redacted tag and message, without temporaries.
void appendRecord(LogLevel level, const QString &tag, const QString &message, QString &out) {
    static const QLatin1String names[] = {QLatin1String(" [INFO] "), QLatin1String(" [WARN] "), QLatin1String(" [ERROR] ")};
    char time[32];
    const int n = formatLocalIso(Clock::now(), time);
    out.reserve(out.size() + n + tag.size() + message.size() + 32);
    out.append(QLatin1String(time, n)).append(names[static_cast<int>(level)]);
    LogRedactor::redactAppend(tag, out);
    out.append(u" \u00B7 ");
    LogRedactor::redactAppend(message, out);
}
} // namespace

QString AppLogger::formatRecord(LogLevel level, const QString &tag, const QString &message) {
    QString out;
    appendRecord(level, tag, message, out);
    return out;
}

void AppLogger::log(LogLevel level, const QString &tag, const QString &message) {
    QByteArray record;
    try {
        // One scratch buffer per thread keeps its capacity: the caller allocates only the UTF-8 copy.
        thread_local QString line;
        line.truncate(0);
        appendRecord(level, tag, message, line);
        record = line.toUtf8();
    } catch (...) {
        return;
    }
    m_writer.post([this, record = std::move(record)] {
        m_file.write(record, m_writer.hasQueued());
        if (m_file.isReady())
            m_ready = true;
    });
}

void AppLogger::resetForTests() {
    m_writer.drain();
    m_file = RotatingFile(QStringLiteral("logs"), QStringLiteral("app.log"), kRotateBytes, 3);
    m_ready = false;
}

} // namespace tavro
