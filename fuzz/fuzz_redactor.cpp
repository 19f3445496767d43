// The log redactor against its rules written as four regular expressions: for any text the
// one-scan redactor must give exactly what the four replace-all passes give.
#include "service/logging/log_redactor.h"
#include "support/redact_reference.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {
// Most bytes map onto the characters the rules care about, so matches and near-misses are common;
// the first byte chooses between that alphabet and the bytes as UTF-8.
QString textFrom(const uint8_t *data, size_t size) {
    static const char16_t alphabet[] = u"0123456789abcdefABCDEFeyJgz_-.. <>中\u00B7";
    constexpr size_t letters = sizeof alphabet / sizeof alphabet[0] - 1;
    if (size == 0)
        return {};
    if (data[0] & 1)
        return QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString out;
    out.reserve(qsizetype(size));
    for (size_t i = 1; i < size; ++i)
        out.append(QChar(alphabet[data[i] % letters]));
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = textFrom(data, size);
    const QString fast = tavro::LogRedactor::redact(text);
    const QString expected = tavro::test::redactByRegex(text);
    if (fast != expected) {
        std::fprintf(stderr, "input:    %s\nredact:   %s\nexpected: %s\n", qPrintable(text), qPrintable(fast),
                     qPrintable(expected));
        __builtin_trap();
    }
    return 0;
}
