/*
 * Builds the 20-byte request and reads the public IPv4 address out of the answer. Nothing is kept
 * between calls: the caller draws an id, passes it to buildRequest and hands the same id to
 * parseResponse, which uses it to match the answer. parseResponse does the bounds checks on the
 * walk, decodeAddress those inside one value.
 */
#include "service/diagnosis/stun_message.h"
#include <QRandomGenerator>
#include <cstring>

namespace tavro::stun {

namespace {
// The casts to quint8 come first because char may be signed: 0xA4 would otherwise widen with its
// upper bits set.
quint16 be16(const char *p) { return quint16((quint8(p[0]) << 8) | quint8(p[1])); }
quint32 be32(const char *p) {
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) | quint8(p[3]);
}
const quint8 kCookieBytes[4] = {0x21, 0x12, 0xA4, 0x42};

std::optional<QString> decodeAddress(const char *value, int n, bool xored) {
    if (n < 8 || quint8(value[1]) != 0x01) return std::nullopt;
    QString out;
    for (int i = 0; i < 4; ++i) {
        quint8 b = quint8(value[4 + i]);
        if (xored) b ^= kCookieBytes[i];
        if (i) out += QLatin1Char('.');
        out += QString::number(b);
    }
    return out;
}
} // namespace

QByteArray newTransactionId() {
    QByteArray id(kTransactionIdSize, Qt::Uninitialized);
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    std::memcpy(id.data(), words, sizeof words);
    return id;
}

QByteArray buildRequest(const QByteArray &transactionId) {
    QByteArray out;
    out.reserve(kHeaderSize);
    out.append(char(0x00)).append(char(0x01)); // Binding Request
    out.append(char(0x00)).append(char(0x00)); // no attributes
    for (quint8 b : kCookieBytes) out.append(char(b));
    out.append(transactionId.left(kTransactionIdSize));
    return out;
}

std::optional<QString> parseMapped(const char *value, int n) { return decodeAddress(value, n, false); }
std::optional<QString> parseXorMapped(const char *value, int n) { return decodeAddress(value, n, true); }

std::optional<QString> parseResponse(const QByteArray &datagram, const QByteArray &transactionId) {
    const int size = int(datagram.size());
    const char *d = datagram.constData();
    if (size < kHeaderSize) return std::nullopt;
    if (be32(d + 4) != kMagicCookie) return std::nullopt;
    if (transactionId.size() != kTransactionIdSize || datagram.mid(8, kTransactionIdSize) != transactionId)
        return std::nullopt;
    // The message type is not judged: any type with our cookie and id is walked.
    const qint64 end = qint64(kHeaderSize) + be16(d + 2);
    std::optional<QString> mapped;
    qint64 p = kHeaderSize;
    while (p + 4 <= size && p + 4 <= end) {
        const quint16 type = be16(d + p);
        const int n = be16(d + p + 2);
        if (p + 4 + n > size) break;
        const char *value = d + p + 4;
        if (type == kXorMappedAddress) {
            // One that does not decode, such as an IPv6 address, lets the walk go on.
            if (auto ip = parseXorMapped(value, n)) return ip;
        } else if (type == kMappedAddress && !mapped) {
            mapped = parseMapped(value, n);
        }
        p += 4 + n;
        // Values are padded to four bytes: n = 5 advances 4 + 5 + 3 = 12.
        if (n % 4) p += 4 - n % 4;
    }
    return mapped;
}

} // namespace tavro::stun
