// Arbitrary datagrams through the STUN answer parser. Most inputs are read against the transaction
// id they carry themselves, so the attribute walk is reached rather than the id check; any crash,
// sanitizer report or address that is not a dotted quad is a bug.
#include "service/diagnosis/stun_message.h"
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray ownId = datagram.mid(8, 12);
    const QByteArray otherId = QByteArray::fromHex("0102030405060708090a0b0c");
    for (const QByteArray &id : {ownId.size() == 12 ? ownId : otherId, otherId}) {
        if (const auto ip = tavro::stun::parseResponse(datagram, id)) {
            const QStringList parts = ip->split(QLatin1Char('.'));
            if (parts.size() != 4) std::abort();
            for (const QString &p : parts) {
                bool ok = false;
                if (p.toInt(&ok) > 255 || !ok) std::abort();
            }
        }
    }
    return 0;
}
