#pragma once
// STUN Binding Request and the reading of its answer (RFC 5389 header, IPv4 mapped addresses only).
// Pure byte work, no sockets: the UDP check and the parser's fuzz target share it.
#include <QByteArray>
#include <QString>
#include <optional>

namespace tavro::stun {

inline constexpr quint32 kMagicCookie = 0x2112A442;
inline constexpr int kHeaderSize = 20;
inline constexpr int kTransactionIdSize = 12;
inline constexpr quint16 kMappedAddress = 0x0001;
inline constexpr quint16 kXorMappedAddress = 0x0020;

// 12 bytes from the operating system's secure random source.
QByteArray newTransactionId();
// Binding Request: type 0x0001, length 0, the magic cookie, the transaction id; no attributes.
QByteArray buildRequest(const QByteArray &transactionId);

// The mapped IPv4 address of an answer to `transactionId`: nothing for a short datagram, another
// cookie or another id. The attributes are walked in order; an XOR-MAPPED-ADDRESS that decodes wins
// at once, else the first MAPPED-ADDRESS that decoded; a length past the datagram or past the
// message's own length ends the walk.
std::optional<QString> parseResponse(const QByteArray &datagram, const QByteArray &transactionId);

// Address attribute values (n = value.size()): at least 8 bytes and family 0x01, else nothing.
std::optional<QString> parseMapped(const char *value, int n);
std::optional<QString> parseXorMapped(const char *value, int n);

} // namespace tavro::stun
