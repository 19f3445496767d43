/*
 * Answers STUN Binding requests over loopback UDP, either correctly or with one chosen defect, to
 * exercise a client's parser. onReadable takes each datagram, answerFor builds the complete reply
 * as bytes, and the reply goes out at once or after the set delay. answerFor depends only on its
 * arguments, so it gives the same bytes without a socket.
 */
#include "fake_stun.h"
#include "named_modes.h"
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>

namespace tavro::fakes {

namespace {
void put16(QByteArray &out, int v) { out.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF)); }

QByteArray addressAttribute(int type, const QString &ipv4, bool xored) {
    const quint32 a = QHostAddress(ipv4).toIPv4Address() ^ (xored ? 0x2112A442u : 0u);
    QByteArray out;
    put16(out, type);
    put16(out, 8);
    out.append(char(0)).append(char(0x01));
    put16(out, 3478 ^ (xored ? 0x2112 : 0));
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((a >> shift) & 0xFF));
    return out;
}

QByteArray ipv6XorAttribute() {
    QByteArray out;
    put16(out, 0x0020);
    // 1 + 1 + 2 + 16 bytes, since family 2 carries a 16-byte address.
    put16(out, 20);
    out.append(char(0)).append(char(0x02));
    put16(out, 3478 ^ 0x2112);
    out.append(QByteArray::fromHex("2a0104f8000000000000000000000002"));
    return out;
}
} // namespace

FakeStunServer::FakeStunServer(QObject *parent) : QObject(parent) {
    connect(&m_socket, &QUdpSocket::readyRead, this, &FakeStunServer::onReadable);
}

bool FakeStunServer::start(quint16 port) { return m_socket.bind(QHostAddress::LocalHost, port); }

FakeStunServer::Mode FakeStunServer::modeFromName(const QString &name, bool *ok) {
    static const QList<QPair<QString, Mode>> names{
        {QStringLiteral("answer"), Mode::answer}, {QStringLiteral("silent"), Mode::silent},
        {QStringLiteral("wrong-cookie"), Mode::wrongCookie}, {QStringLiteral("wrong-id"), Mode::wrongId},
        {QStringLiteral("ipv6-only"), Mode::ipv6Only}, {QStringLiteral("mapped-then-xor"), Mode::mappedThenXor},
        {QStringLiteral("truncated-attribute"), Mode::truncatedAttribute}};
    return modeByName(names, name, Mode::answer, ok);
}

QByteArray FakeStunServer::answerFor(const QByteArray &request, Mode mode, const QString &mapped) {
    // An empty result means no reply. Anything shorter than the 20-byte STUN header has no
    // complete transaction ID to echo.
    if (request.size() < 20 || mode == Mode::silent) return {};
    QByteArray attributes;
    switch (mode) {
    case Mode::ipv6Only: attributes = ipv6XorAttribute(); break;
    case Mode::mappedThenXor:
        // The plain address comes first and differs from the xored one, so a client that settles
        // for the first attribute reports 192.0.2.99.
        attributes = addressAttribute(0x0001, QStringLiteral("192.0.2.99"), false) + addressAttribute(0x0020, mapped, true);
        break;
    case Mode::truncatedAttribute:
        attributes = addressAttribute(0x0001, mapped, false);
        put16(attributes, 0x0020);
        put16(attributes, 64); // declared, never sent
        attributes.append(QByteArray(4, '\0'));
        break;
    // Also serves wrongCookie and wrongId, whose attribute is correct and whose header is altered
    // below.
    default: attributes = addressAttribute(0x0020, mapped, true); break;
    }
    QByteArray out;
    put16(out, 0x0101); // Binding Success Response
    // Counts the bytes really present. For truncatedAttribute that is 12 + 4 + 4 = 20, so only the
    // inner length of 64 overruns.
    put16(out, int(attributes.size()));
    out.append(mode == Mode::wrongCookie ? QByteArray::fromHex("2112a443") : QByteArray::fromHex("2112a442"));
    QByteArray id = request.mid(8, 12);
    // XOR with a non-zero value changes the byte whatever it was.
    if (mode == Mode::wrongId) id[0] = char(id[0] ^ 0x5A);
    out.append(id);
    out.append(attributes);
    return out;
}

void FakeStunServer::onReadable() {
    // Several datagrams may wait behind one readyRead signal, so the queue is drained.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram request = m_socket.receiveDatagram();
        ++m_requests;
        const QByteArray answer = answerFor(request.data(), m_mode, m_mapped);
        if (answer.isEmpty()) continue;
        const QHostAddress to = request.senderAddress();
        const quint16 toPort = quint16(request.senderPort());
        if (m_delayMs <= 0) {
            m_socket.writeDatagram(answer, to, toPort);
            continue;
        }
        // The answer was built on arrival, so a later mode change doesn't affect it. With this as
        // context, the timer is dropped if the server is destroyed first.
        QTimer::singleShot(m_delayMs, this, [this, answer, to, toPort] { m_socket.writeDatagram(answer, to, toPort); });
    }
}

} // namespace tavro::fakes
