/*
 * Builds a complete zip archive in memory. For each member, storedZip appends a local header, the
 * name and the raw bytes to the output, and collects a matching directory entry in a second
 * buffer. That directory and a closing record follow the last member, because they need offsets
 * known only by then.
 */
#include "service/logging/stored_zip.h"
#include <QtEndian>
#include <array>

namespace tavro {

namespace {
// Entry i is byte i after eight shift steps, with the polynomial mixed in whenever a 1 bit drops
// out. For i = 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
constexpr std::array<quint32, 256> crcTable() {
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

void put16(QByteArray &out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void put32(QByteArray &out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// MS-DOS date and time (local time, two-second steps; 1980 at the earliest).
std::pair<quint16, quint16> dosStamp(const QDateTime &when) {
    const QDateTime local = when.isValid() ? when.toLocalTime() : QDateTime::currentDateTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Earlier years would make the year field negative, so they become midnight on 1 January 1980:
    // time 0, date 33.
    if (d.year() < 1980)
        return {0, quint16((1 << 5) | 1)};
    // For example, 2024-03-05 14:30:10 gives time 28672 + 960 + 5 = 29637 and date 22528 + 96 + 5
    // = 22629.
    return {quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2)),
            quint16(((d.year() - 1980) << 9) | (d.month() << 5) | d.day())};
}

constexpr quint16 kUtf8Names = 1 << 11;
constexpr quint16 kVersion = 20; // 2.0: stored members and folders
} // namespace

quint32 zipCrc32(const QByteArray &data) {
    static constexpr auto table = crcTable();
    // Starts from all ones and inverts at the end, so empty data yields 0.
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray storedZip(const QList<ZipMember> &members) {
    QByteArray out, directory;
    for (const ZipMember &m : members) {
        const QByteArray name = m.name.toUtf8();
        const quint32 crc = zipCrc32(m.data);
        const auto [time, date] = dosStamp(m.modified);
        // Taken before the local header is appended, since the directory entry must point at that
        // header's first byte.
        const auto offset = quint32(out.size());
        const auto size = quint32(m.data.size());

        put32(out, 0x04034b50);
        put16(out, kVersion);
        put16(out, kUtf8Names);
        put16(out, 0); // stored
        put16(out, time);
        put16(out, date);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        // The length in UTF-8 bytes, not in characters.
        put16(out, quint16(name.size()));
        put16(out, 0);
        out += name;
        out += m.data;

        put32(directory, 0x02014b50);
        put16(directory, kVersion);
        put16(directory, kVersion);
        put16(directory, kUtf8Names);
        put16(directory, 0);
        put16(directory, time);
        put16(directory, date);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, quint16(name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended, while the size still marks where it begins.
    const auto directoryOffset = quint32(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(members.size()));
    put16(out, quint16(members.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace tavro
