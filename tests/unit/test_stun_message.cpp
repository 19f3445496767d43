// STUN request bytes and the reading of answers: crafted datagrams over the walk's edges.
#include "fake_stun.h"
#include "service/diagnosis/stun_message.h"
#include <QtTest>

using namespace tavro;
using fakes::FakeStunServer;

namespace {
// 12 bytes, the size of a STUN transaction id. parse() passes this same id to the parser, so a
// datagram built with another one must be refused.
const QByteArray kId = QByteArray::fromHex("0102030405060708090a0b0c");

// A datagram from hex pieces; "HDR(len)" stands for a success header with our cookie and id.
QByteArray header(int length, const QByteArray &cookie = QByteArray::fromHex("2112a442"), const QByteArray &id = kId) {
    // The length goes in as two bytes, high byte first: 24 becomes 00 18. It is whatever the
    // caller claims and is not derived from the attributes, which lets rows lie about it.
    QByteArray h = QByteArray::fromHex("0101");
    h.append(char(length >> 8)).append(char(length & 0xFF));
    return h + cookie + id;
}
// MAPPED-ADDRESS 192.0.2.1 and XOR-MAPPED-ADDRESS 45.77.10.20 (each 12 bytes).
const QByteArray kMapped = QByteArray::fromHex("000100080001" "0d96" "c0000201");
// The address is XORed with the cookie 2112a442: 0c^21 is 45, 5f^12 is 77, ae^a4 is 10 and 56^42
// is 20. The port 2c84^2112 gives 0d96, the same port as in kMapped.
const QByteArray kXor = QByteArray::fromHex("002000080001" "2c84" "0c5fae56");
} // namespace

class StunMessageTest : public QObject {
    Q_OBJECT
private slots:
    void request() {
        const QByteArray r = stun::buildRequest(kId);
        QCOMPARE(r, QByteArray::fromHex("00010000" "2112a442" "0102030405060708090a0b0c"));
        // Two ids in a row must differ, since the id is what ties an answer to its request.
        const QByteArray a = stun::newTransactionId(), b = stun::newTransactionId();
        QCOMPARE(a.size(), 12);
        QVERIFY(a != b);
    }

    void parse_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("expected"); // "" for nothing
        QTest::newRow("xor mapped") << header(12) + kXor << "45.77.10.20";
        QTest::newRow("mapped only") << header(12) + kMapped << "192.0.2.1";
        QTest::newRow("mapped then xor: xor wins") << header(24) + kMapped + kXor << "45.77.10.20";
        QTest::newRow("xor then mapped: xor wins") << header(24) + kXor + kMapped << "45.77.10.20";
        QTest::newRow("any message type is walked") << QByteArray::fromHex("0111") + header(12).mid(2) + kXor << "45.77.10.20";
        // A header is 20 bytes, so 19 is the longest input that must be refused for its size
        // alone.
        QTest::newRow("shorter than a header") << header(0).left(19) << "";
        QTest::newRow("header only") << header(0) << "";
        QTest::newRow("wrong cookie") << header(12, QByteArray::fromHex("2112a443")) + kXor << "";
        QTest::newRow("wrong id") << header(12, QByteArray::fromHex("2112a442"), QByteArray::fromHex("0102030405060708090a0b0d")) + kXor << "";
        // left(24) keeps the 4-byte attribute header and the 20 value bytes it announces. The
        // family byte is 02, so no IPv4 address comes out.
        QTest::newRow("ipv6 only") << header(24) + QByteArray::fromHex("00200014000221122a0104f80000000000000000000000000002").left(24) << "";
        // The second attribute claims 0x40 = 64 bytes where 4 follow. The walk has to stop there
        // without reading on, and still return the address found before.
        QTest::newRow("length past the end keeps mapped")
            << header(40) + kMapped + QByteArray::fromHex("00200040") + QByteArray(4, '\0') << "192.0.2.1";
        QTest::newRow("zero-length attribute then xor") << header(16) + QByteArray::fromHex("80220000") + kXor << "45.77.10.20";
        // The value has 4 bytes, while an IPv4 address needs 8: reserved byte, family, port and
        // address.
        QTest::newRow("short xor value") << header(8) + QByteArray::fromHex("002000040001ffff") << "";
        // A 3-byte value takes 4 bytes on the wire, so this attribute fills 8 and the message 8 +
        // 12 = 20. Skipping only 3 would misread the next attribute.
        QTest::newRow("odd length padded") << header(20) + QByteArray::fromHex("8022000361626300") + kXor << "45.77.10.20";
        QTest::newRow("attributes past the message length ignored") << header(0) + kXor << "";
        QTest::newRow("second mapped ignored") << header(24) + kMapped + QByteArray::fromHex("000100080001000008080808") << "192.0.2.1";
    }
    void parse() {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, expected);
        QCOMPARE(stun::parseResponse(datagram, kId).value_or(QString()), expected);
    }

    // The fake responder's datagrams read as the modes promise.
    void fakeAnswers_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // The mode travels as an int through the test table and is cast back in fakeAnswers().
        QTest::newRow("answer") << int(FakeStunServer::Mode::answer) << "203.0.113.9";
        QTest::newRow("mapped then xor") << int(FakeStunServer::Mode::mappedThenXor) << "203.0.113.9";
        QTest::newRow("truncated attribute") << int(FakeStunServer::Mode::truncatedAttribute) << "203.0.113.9";
        QTest::newRow("wrong cookie") << int(FakeStunServer::Mode::wrongCookie) << "";
        QTest::newRow("wrong id") << int(FakeStunServer::Mode::wrongId) << "";
        QTest::newRow("ipv6 only") << int(FakeStunServer::Mode::ipv6Only) << "";
    }
    void fakeAnswers() {
        QFETCH(int, mode);
        QFETCH(QString, expected);
        const QByteArray answer = FakeStunServer::answerFor(stun::buildRequest(kId), FakeStunServer::Mode(mode),
                                                            QStringLiteral("203.0.113.9"));
        QCOMPARE(stun::parseResponse(answer, kId).value_or(QString()), expected);
    }
};

QTEST_MAIN(StunMessageTest)
#include "test_stun_message.moc"
