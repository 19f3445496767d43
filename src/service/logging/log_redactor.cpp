#include "service/logging/log_redactor.h"
#include <utility>

namespace tavro {

namespace {
// The four redaction rules, applied in one left-to-right scan with the same result as four
// replace-all passes of their regular expressions in order (JWT, UUID, hexadecimal word, IPv4):
//   _jwt  eyJ[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+){1,2}          -> <jwt>
//   _uuid [0-9a-fA-F]{8}-[0-9a-fA-F]{4}-…-[0-9a-fA-F]{12}          -> <uuid>
//   _hex  \b[0-9a-fA-F]{32,}\b                                     -> <secret>
//   _ipv4 \b(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})\b           -> \1.\2.x.x
// \b and \d are ASCII (no Unicode mode). A replacement's brackets are not word characters, so a
// later rule sees the edge of an earlier replacement as a word boundary.
inline bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool isHex(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
inline bool isWord(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
inline bool isJwtChar(char16_t c) { return isWord(c) || c == u'-'; }

struct Text {
    const char16_t *s;
    qsizetype n;
    qsizetype runEnd(qsizetype i, bool (*in)(char16_t)) const {
        while (i < n && in(s[i]))
            ++i;
        return i;
    }
};

// The next JWT at or after `from` (as the first pass finds it): [begin, end); begin == n when none.
std::pair<qsizetype, qsizetype> nextJwt(const Text &t, qsizetype from) {
    qsizetype q = from;
    while (q + 3 < t.n) {
        if (!(t.s[q] == u'e' && t.s[q + 1] == u'y' && t.s[q + 2] == u'J')) {
            ++q;
            continue;
        }
        // Every start inside one run of token characters shares the run's end: test it once.
        const qsizetype e = t.runEnd(q, isJwtChar);
        if (e > q + 3 && e + 1 < t.n && t.s[e] == u'.' && isJwtChar(t.s[e + 1])) {
            qsizetype end = t.runEnd(e + 1, isJwtChar);
            if (end + 1 < t.n && t.s[end] == u'.' && isJwtChar(t.s[end + 1]))
                end = t.runEnd(end + 1, isJwtChar);
            return {q, end};
        }
        q = e;
    }
    return {t.n, t.n};
}

bool isUuidAt(const Text &t, qsizetype p, qsizetype limit) {
    if (p + 36 > limit)
        return false;
    const char16_t *c = t.s + p;
    if (c[8] != u'-' || c[13] != u'-' || c[18] != u'-' || c[23] != u'-')
        return false;
    for (int i = 0; i < 36; ++i)
        if (i != 8 && i != 13 && i != 18 && i != 23 && !isHex(c[i]))
            return false;
    return true;
}

// A word of 1-3 digits starting at i and ending at a word's end within [i, limit); its end or -1.
qsizetype shortNumber(const Text &t, qsizetype i, qsizetype limit) {
    const qsizetype e = [&] {
        qsizetype k = i;
        while (k < limit && isWord(t.s[k]))
            ++k;
        return k;
    }();
    const qsizetype len = e - i;
    if (len < 1 || len > 3)
        return -1;
    for (qsizetype k = i; k < e; ++k)
        if (!isDigit(t.s[k]))
            return -1;
    return e;
}

// The hexadecimal and IPv4 rules over [from, to), a stretch that earlier rules left as it was; the
// text just outside the stretch counts as a word boundary. Unchanged text is copied in whole runs.
void redactWords(const Text &t, qsizetype from, qsizetype to, QString &out) {
    qsizetype copyFrom = from;
    auto replace = [&](qsizetype a, qsizetype b, QStringView with) {
        out.append(QStringView(t.s + copyFrom, a - copyFrom));
        out.append(with);
        copyFrom = b;
    };
    qsizetype i = from;
    while (i < to) {
        if (!isWord(t.s[i])) {
            ++i;
            continue;
        }
        qsizetype e = i;
        bool allHex = true;
        while (e < to && isWord(t.s[e])) {
            allHex = allHex && isHex(t.s[e]);
            ++e;
        }
        if (allHex && e - i >= 32) {
            replace(i, e, u"<secret>");
            i = e;
            continue;
        }
        // A dotted quad: four short numbers joined by dots, each a whole word.
        qsizetype ends[4];
        qsizetype k = i;
        int groups = 0;
        for (; groups < 4; ++groups) {
            const qsizetype g = shortNumber(t, k, to);
            if (g < 0)
                break;
            ends[groups] = g;
            if (groups < 3) {
                if (g >= to || t.s[g] != u'.')
                    break;
                k = g + 1;
            }
        }
        if (groups == 4) {
            replace(ends[1], ends[3], u".x.x"); // "a.b.c.d" keeps "a.b"
            i = ends[3];
            continue;
        }
        i = e;
    }
    out.append(QStringView(t.s + copyFrom, to - copyFrom));
}

// The UUID rule over [from, to), then the word rules between the UUIDs.
void redactGap(const Text &t, qsizetype from, qsizetype to, QString &out) {
    qsizetype start = from;
    for (qsizetype p = from; p + 36 <= to;) {
        if (isUuidAt(t, p, to)) {
            redactWords(t, start, p, out);
            out.append(u"<uuid>");
            p += 36;
            start = p;
        } else {
            ++p;
        }
    }
    redactWords(t, start, to, out);
}
} // namespace

QString LogRedactor::redact(const QString &text) {
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    redactAppend(text, out);
    return out;
}

void LogRedactor::redactAppend(QStringView text, QString &out) {
    const Text t{reinterpret_cast<const char16_t *>(text.data()), text.size()};
    qsizetype at = 0;
    while (at < t.n) {
        const auto [begin, end] = nextJwt(t, at);
        redactGap(t, at, begin, out);
        if (begin == t.n)
            break;
        out.append(u"<jwt>");
        at = end;
    }
}

} // namespace tavro
