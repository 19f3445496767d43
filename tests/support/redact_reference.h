#pragma once
// The redaction rules as their four regular expressions, replaced in order: the oracle the
// logger's one-scan redactor is checked against (unit test and fuzz target).
#include <QRegularExpression>
#include <QString>

namespace tavro::test {

inline QString redactByRegex(const QString &text) {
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

} // namespace tavro::test
