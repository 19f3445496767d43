#pragma once
// The one error a backend call raises when no usable answer arrived (no connection, a time-out, a
// transfer cut short) or when an answer could not be read into a result. Every other outcome is a
// Result value.
#include <QString>
#include <QByteArray>
#include <exception>

namespace tavro {

class ApiError : public std::exception {
public:
    enum class Kind {
        connection,   // refused, unreachable, name lookup, TLS
        timeout,      // the connect or receive limit passed
        interrupted,  // the answer was cut off part way
        badAnswer,    // an answer arrived but could not be made into a result (wrong types, payload)
        local,        // the request could not be built (unreadable upload file)
    };

    ApiError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}

    Kind kind() const noexcept { return m_kind; }
    // The error's own text, shown unchanged by screens that show it.
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_text;
    QByteArray m_utf8;
};

} // namespace tavro
