#pragma once
// A STUN responder on loopback UDP for the diagnosis: answers each Binding Request with the mapped
// address it was given, or misbehaves the way a broken or hostile network would.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUdpSocket>

namespace tavro::fakes {

class FakeStunServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        answer,          // XOR-MAPPED-ADDRESS of the mapped address
        silent,          // never answers
        wrongCookie,     // the right transaction id under another magic cookie
        wrongId,         // another transaction id
        ipv6Only,        // only an IPv6 XOR-MAPPED-ADDRESS
        mappedThenXor,   // a MAPPED-ADDRESS of a decoy address, then the XOR-MAPPED-ADDRESS
        truncatedAttribute, // a MAPPED-ADDRESS, then an attribute whose length runs past the datagram
    };

    explicit FakeStunServer(QObject *parent = nullptr);
    bool start(quint16 port = 0); // binds 127.0.0.1
    quint16 port() const { return m_socket.localPort(); }
    QString setting() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    void setMode(Mode mode) { m_mode = mode; }
    void setMappedAddress(const QString &ipv4) { m_mapped = ipv4; }
    void setDelayMs(int ms) { m_delayMs = ms; } // before each answer
    int requests() const { return m_requests; }

    // The answer this fake gives to `request` in `mode` (empty: none).
    static QByteArray answerFor(const QByteArray &request, Mode mode, const QString &mapped);
    static Mode modeFromName(const QString &name, bool *ok = nullptr);

private:
    void onReadable();

    QUdpSocket m_socket;
    Mode m_mode = Mode::answer;
    QString m_mapped = QStringLiteral("45.77.10.20");
    int m_delayMs = 0;
    int m_requests = 0;
};

} // namespace tavro::fakes
