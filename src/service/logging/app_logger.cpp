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

QString AppLogger::formatRecord(LogLevel level, const QString &tag, const QString &message) {
    static const QLatin1String names[] = {QLatin1String("INFO"), QLatin1String("WARN"), QLatin1String("ERROR")};
    const QString time = nowLocalIso();
    const QString redactedTag = LogRedactor::redact(tag);
    const QString redactedMessage = LogRedactor::redact(message);
    QString out;
    out.reserve(time.size() + redactedTag.size() + redactedMessage.size() + 16);
    out.append(time).append(u" [").append(names[static_cast<int>(level)]).append(u"] ").append(redactedTag)
        .append(u" \u00B7 ").append(redactedMessage);
    return out;
}

void AppLogger::log(LogLevel level, const QString &tag, const QString &message) {
    QByteArray record;
    try {
        record = formatRecord(level, tag, message).toUtf8();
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
