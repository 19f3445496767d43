// The devices screen's reading rules (lenient numbers, active flags, this machine), the order of the
// list, which devices may be removed, and the seats header; and the security log's events.
#include "ui/account/devices_page_view.h"
#include "ui/account/security_log_view.h"
#include "model/json_read.h"
#include <QTest>

using namespace tavro;
using namespace tavro::devices_page;
using json = nlohmann::json;

// Checks how loosely typed backend JSON becomes the rows and texts of the devices screen and the
// security log. The first tests cover the single-value rules for numbers, flags and device tails,
// which readDevices then exercises together on a whole answer: readAppDevices parses it and
// deviceList sorts, labels and decides what is removable. The seats, security log and removal
// question tests call their functions directly. Unusable values are expected to give a zero, an
// empty text or a dropped entry, so one bad field does not lose the rest.
class TestDevicesPageView : public QObject {
    Q_OBJECT
private slots:
    void lenientInt_data() {
        QTest::addColumn<QString>("value"); // JSON text; "" for absent
        QTest::addColumn<qint64>("read");
        QTest::newRow("integer") << "7" << qint64(7);
        QTest::newRow("real truncated") << "7.9" << qint64(7);
        // Truncation goes toward zero, so -7.9 gives -7, where rounding down would give -8.
        QTest::newRow("negative real toward zero") << "-7.9" << qint64(-7);
        QTest::newRow("text") << R"("12")" << qint64(12);
        // Text is stricter than a JSON number: the real 7.9 is truncated, but the text "12.5" is
        // refused whole and gives 0.
        QTest::newRow("text not a decimal integer") << R"("12.5")" << qint64(0);
        QTest::newRow("letters") << R"("abc")" << qint64(0);
        QTest::newRow("boolean") << "true" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("absent") << "" << qint64(0);
        // 1e300 does not fit a qint64, and converting it directly would be undefined behaviour in
        // C++, so the range must be checked first.
        QTest::newRow("huge real") << "1e300" << qint64(0);
    }
    void lenientInt() {
        QFETCH(QString, value);
        QFETCH(qint64, read);
        const json v = value.isEmpty() ? json() : json::parse(value.toStdString());
        // An absent field is passed as a null pointer, while the "null" row passes a pointer to a
        // JSON null; both must read as 0.
        QCOMPARE(jsonread::lenientInt(value.isEmpty() ? nullptr : &v), read);
    }

    void isActive_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("active");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("text true") << R"("true")" << true;
        QTest::newRow("text 1") << R"("1")" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("text false") << R"("false")" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("absent") << "" << false;
    }
    void isActive() {
        QFETCH(QString, value);
        QFETCH(bool, active);
        const json v = value.isEmpty() ? json() : json::parse(value.toStdString());
        // Flags accept the boolean, the number 1 and their text forms; the text "false" must not
        // count as true merely for being non-empty.
        QCOMPARE(jsonread::lenientFlag(value.isEmpty() ? nullptr : &v), active);
    }

    void isLocal_data() {
        QTest::addColumn<QString>("localId"); // "-" for unknown
        QTest::addColumn<QString>("tail");
        QTest::addColumn<bool>("local");
        // Only the last six characters of the local identifier are compared with the tail the
        // backend sends.
        QTest::newRow("last six") << "5f1d3c2a-0b9a77" << "0b9a77" << true;
        QTest::newRow("other device") << "5f1d3c2a-0b9a77" << "aaaaaa" << false;
        QTest::newRow("short id compared whole") << "abc" << "abc" << true;
        // The tail ends with the whole short id, but the comparison is for equality, not for a
        // shared ending.
        QTest::newRow("short id, longer tail") << "abc" << "xabc" << false;
        QTest::newRow("unknown id") << "-" << "0b9a77" << false;
        // Two empty strings are equal, yet an empty id identifies nothing and must not mark a
        // device as this machine.
        QTest::newRow("empty id") << "" << "" << false;
        QTest::newRow("empty tail") << "abcdef" << "" << false;
    }
    void isLocal() {
        QFETCH(QString, localId);
        QFETCH(QString, tail);
        QFETCH(bool, local);
        // "-" becomes an absent id, which keeps that case apart from an id that is present but
        // empty.
        const std::optional<QString> id = localId == u"-" ? std::nullopt : std::optional(localId);
        QCOMPARE(devices_page::isLocal(id, tail), local);
    }

    void readDevices() {
        // The answer mixes types on purpose: a count as text, a limit as a real, active as
        // boolean, number and text, and one entry that is no object.
        const json data = json::parse(R"({"used": "2", "limit": 5.0, "devices": [
            {"id": 1, "device_tail": "aaaaaa", "platform": "Windows 11", "last_seen": " 2026-02-01 10:00 ", "active": false},
            "skipped",
            {"id": 2, "device_tail": "0b9a77", "platform": "macOS", "last_seen": "", "active": 1},
            {"id": "x", "device_tail": "cccccc", "active": true},
            {"id": 4, "device_tail": "dddddd", "active": "true"}
        ]})");
        // The last six characters of this id are 0b9a77, so the second device object is this
        // machine.
        const DeviceList list = devices_page::deviceList(readAppDevices(data), QStringLiteral("uuid-0b9a77"));
        QCOMPARE(list.used, qint64(2));
        QCOMPARE(list.limit, qint64(5));
        // Five array entries give four devices: the bare string is dropped, while the object with
        // the unusable id "x" is kept.
        QCOMPARE(list.devices.size(), 4);
        // Active first, the backend's order kept within each group.
        QCOMPARE(list.devices[0].tail, QStringLiteral("0b9a77"));
        QCOMPARE(list.devices[1].tail, QStringLiteral("cccccc"));
        QCOMPARE(list.devices[2].tail, QStringLiteral("dddddd"));
        QCOMPARE(list.devices[3].tail, QStringLiteral("aaaaaa"));
        QVERIFY(list.devices[0].local);
        QVERIFY(!list.devices[0].removable); // this machine
        // An active device that is not this machine still needs a positive id to be removable; "x"
        // is none, so the row is shown without that option.
        QVERIFY(!list.devices[1].removable); // its id is no positive number
        QVERIFY(list.devices[2].removable);
        QVERIFY(!list.devices[3].removable); // already removed
        QCOMPARE(list.devices[0].title, QStringLiteral("设备 ····0b9a77"));
        // An empty last_seen becomes a dash, so the label does not end in nothing.
        QCOMPARE(list.devices[0].lastSeen, QStringLiteral("最后在线 —"));
        // The spaces around the backend's time are trimmed; the text itself is shown as it came.
        QCOMPARE(list.devices[3].lastSeen, QStringLiteral("最后在线 2026-02-01 10:00"));
        QVERIFY(list.devices[3].windows);
        QVERIFY(!list.devices[0].windows);
        // Without a local id this machine is removable like any other.
        QVERIFY(devices_page::deviceList(readAppDevices(data), std::nullopt).devices[0].removable);
        // A list that is no array is empty; the counts stay.
        const DeviceList empty = devices_page::deviceList(readAppDevices(json::parse(R"({"devices": {}, "used": 1, "limit": 5})")), std::nullopt);
        QVERIFY(empty.devices.isEmpty());
        QCOMPARE(empty.used, qint64(1));
    }

    void seats_data() {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("circles");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("filled");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("barText");
        // Up to ten seats are drawn as circles; from eleven on, a bar with a ratio and a text
        // replaces them.
        QTest::newRow("ten shows circles") << qint64(3) << qint64(10) << true << 10 << 3 << 0.0 << "";
        QTest::newRow("eleven shows the bar") << qint64(3) << qint64(11) << false << 0 << 0 << 3.0 / 11 << "3 / 11 台已使用";
        // Seven used of five fills five circles: the filled number is capped at the number drawn.
        QTest::newRow("used over limit fills circles") << qint64(7) << qint64(5) << true << 5 << 5 << 0.0 << "";
        // 40 / 30 would be about 1.33, so the ratio is capped at 1.0, while the text keeps the
        // real counts.
        QTest::newRow("used over limit fills the bar") << qint64(40) << qint64(30) << false << 0 << 0 << 1.0 << "40 / 30 台已使用";
        QTest::newRow("no seats") << qint64(0) << qint64(0) << true << 0 << 0 << 0.0 << "";
        // A negative limit must not become a negative circle count; it gives no circles and
        // nothing filled.
        QTest::newRow("negative limit") << qint64(1) << qint64(-2) << true << 0 << 0 << 0.0 << "";
    }
    void seats() {
        QFETCH(qint64, used);
        QFETCH(qint64, limit);
        QFETCH(bool, circles);
        QFETCH(int, count);
        QFETCH(int, filled);
        QFETCH(double, ratio);
        QFETCH(QString, barText);
        const Seats s = devices_page::seats(used, limit);
        // The header shows both numbers uncapped, so it also reads 7 / 5 or 1 / -2.
        QCOMPARE(s.header, QStringLiteral("已用 %1 / %2 台").arg(used).arg(limit));
        QCOMPARE(s.circles, circles);
        QCOMPARE(s.circleCount, count);
        QCOMPARE(s.filled, filled);
        QCOMPARE(s.ratio, ratio);
        QCOMPARE(s.barText, barText);
    }

    void securityEvents() {
        const json data = json::parse(R"({"events": [
            {"type": "login", "title": "账号登录", "detail": "Windows 客户端", "at": "2026-03-01T10:00:00"},
            42,
            {"type": "wormhole", "title": "未知", "at": "昨天"},
            {"type": "swapped", "title": 7}
        ]})");
        const auto events = security_log::rows(readSecurityEvents(data));
        // Four entries give three rows: the number 42 is dropped, and the others keep their order.
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0].icon, QStringLiteral("login"));
        QCOMPARE(events[0].detail, QStringLiteral("Windows 客户端"));
        // An unknown event type still gets a row with a neutral icon, and its missing detail reads
        // as empty.
        QCOMPARE(events[1].icon, QStringLiteral("circle"));
        QCOMPARE(events[1].detail, QString());
        // A numeric title is turned into text instead of being discarded.
        QCOMPARE(events[2].title, QStringLiteral("7"));
        QCOMPARE(events[2].icon, QStringLiteral("swapHoriz"));
        // An answer without an "events" field gives an empty list, not an error.
        QVERIFY(readSecurityEvents(json::object()).isEmpty());
    }

    // Without this machine's identifier, the device about to go may be this one.
    void removeQuestion() {
        // With the identifier known, the question only states the consequence for the other
        // device.
        QCOMPARE(devices_page::removeQuestion(true), QStringLiteral("移除后该设备需重新登录才能使用海外专线。"));
        // Only the start is compared: the warning must come first, and the wording after it is
        // left open.
        QVERIFY(devices_page::removeQuestion(false).startsWith(QStringLiteral("无法确认本机标识，该设备可能就是本机。")));
    }
};

QTEST_MAIN(TestDevicesPageView)
#include "test_devices_page_view.moc"
