#pragma once
// A small zip writer for the log export: members stored (no compression, so every byte that goes
// in can be checked in the archive), names in UTF-8, one pass into memory.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tavro {

struct ZipMember {
    QString name; // '/'-separated path inside the archive
    QByteArray data;
    QDateTime modified;
};

// The archive's bytes. Members over 4 GiB are not supported (the export's are a few MiB).
QByteArray storedZip(const QList<ZipMember> &members);
// CRC-32 as zip uses it (IEEE 802.3, reflected).
quint32 zipCrc32(const QByteArray &data);

} // namespace tavro
