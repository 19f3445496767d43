#pragma once
#include <QString>

namespace tavro {

class LogRedactor {
public:
    // JWTs, UUIDs, long hexadecimal words and the last two octets of IPv4 quads, with the result of
    // the four rules applied one after another, in one scan of the text.
    static QString redact(const QString &text);
    // The same, appended to `out` (the logger builds a whole record in one buffer).
    static void redactAppend(QStringView text, QString &out);
};

} // namespace tavro
