#include "service/logging/app_logger.h"
#include "service/clock.h"
#include <QRegularExpression>

namespace tavro {

QString LogRedactor::redact(const QString &text) {
    if (text.isEmpty())
        return text;
    static const QRegularExpression jwt(QStringLiteral(R"(eyJ[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+){1,2})"));
    static const QRegularExpression uuid(QStringLiteral(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
    static const QRegularExpression hex(QStringLiteral(R"(\b[0-9a-fA-F]{32,}\b)"));
    static const QRegularExpression ipv4(QStringLiteral(R"(\b(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})\b)"));
    QString out = text;
    out.replace(jwt, QStringLiteral("<jwt>"));
    out.replace(uuid, QStringLiteral("<uuid>"));
    out.replace(hex, QStringLiteral("<secret>"));
    out.replace(ipv4, QStringLiteral("\\1.\\2.x.x"));
    return out;
}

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
    static const char *const names[] = {"INFO", "WARN", "ERROR"};
    return nowLocalIso() + QStringLiteral(" [") + QLatin1String(names[static_cast<int>(level)]) + QStringLiteral("] ") +
           LogRedactor::redact(tag) + QStringLiteral(" \u00B7 ") + LogRedactor::redact(message);
}

void AppLogger::log(LogLevel level, const QString &tag, const QString &message) {
    QByteArray record;
    try {
        record = formatRecord(level, tag, message).toUtf8();
    } catch (...) {
        return;
    }
    m_writer.post([this, record = std::move(record)] {
        m_file.write(record);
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
