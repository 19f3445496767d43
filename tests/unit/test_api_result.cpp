// Result and normalize: every rule of the answer envelope, as tables; the myDevice reduction; the
// device identifier and token stores over an in-memory encrypted store.
#include "api/api_result.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "memory_secure_store.h"
#include "service/device_id.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace tavro;
using nlohmann::json;

namespace {
// A body as the client hands it over: JSON when it parses, else the text itself.
json bodyOf(const QByteArray &raw) {
    // An empty body becomes JSON null, which normalize() then treats like any other answer that is
    // not an object.
    if (raw.isEmpty())
        return nullptr;
    // With exceptions turned off, a parse error gives a discarded value instead of a throw. The
    // raw text is then wrapped as a JSON string, so an HTML page or cut-off JSON still reaches
    // normalize() as a value.
    auto j = json::parse(raw.constBegin(), raw.constEnd(), nullptr, false);
    return j.is_discarded() ? json(raw.toStdString()) : j;
}
} // namespace

// Covers the step from a raw answer to a typed Result, the reduction of the device answer, and the
// two stores. The stores run on an in-memory fake whose values and journal of writes and removals
// can be inspected.
class ApiResultTest : public QObject {
    Q_OBJECT
private slots:
    void normalizeEnvelope_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("code"); // "<none>" for nothing
        QTest::addColumn<QString>("data"); // compact JSON of the object payload, "<none>" for nothing

        // A marker text keeps "nothing" apart from an empty string, which a plain QString column
        // could not show.
        const QString none = QStringLiteral("<none>");
        QTest::newRow("only ok true") << QByteArray(R"({"ok":true})") << 200 << true << "" << none << none;
        QTest::newRow("failure with code, 402") << QByteArray(R"({"ok":false,"msg":"余额不足","code":"ERR_BALANCE"})") << 402
                                               << false << "余额不足" << "ERR_BALANCE" << none;
        // Success comes from the "ok" field and not from the HTTP status: a 500 with ok true is a
        // success, and the status is just carried along.
        QTest::newRow("ok with data at 500") << QByteArray(R"({"ok":true,"data":{"a":1}})") << 500 << true << "" << none
                                             << R"({"a":1})";
        // Nothing but a JSON true counts as success. The text "true", the number 1 and a missing
        // field all give a failure, without an error being raised.
        QTest::newRow("ok as text") << QByteArray(R"({"ok":"true"})") << 200 << false << "" << none << none;
        QTest::newRow("ok as 1") << QByteArray(R"({"ok":1})") << 200 << false << "" << none << none;
        QTest::newRow("missing ok") << QByteArray(R"({"msg":"x"})") << 200 << false << "x" << none << none;
        QTest::newRow("null msg and code") << QByteArray(R"({"ok":true,"msg":null,"code":null})") << 200 << true << ""
                                           << none << none;
        QTest::newRow("failure keeps data") << QByteArray(R"({"ok":false,"data":{"b":2}})") << 409 << false << "" << none
                                            << R"({"b":2})";
        QTest::newRow("data null") << QByteArray(R"({"ok":true,"data":null})") << 200 << true << "" << none << none;
        // A list where an object payload is asked for is treated as no data, and the answer itself
        // stays ok.
        QTest::newRow("data list, object payload") << QByteArray(R"({"ok":true,"data":[1,2]})") << 200 << true << ""
                                                   << none << none;
        QTest::newRow("html page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << 502 << false
                                   << "响应体非 JSON 对象" << none << none;
        QTest::newRow("plain text") << QByteArray("upstream timed out") << 504 << false << "响应体非 JSON 对象" << none
                                    << none;
        QTest::newRow("json array") << QByteArray(R"([{"ok":true}])") << 200 << false << "响应体非 JSON 对象" << none
                                    << none;
        // Cut off inside the data, so it does not parse at all. The leading "ok":true must not be
        // picked up from the fragment.
        QTest::newRow("truncated json") << QByteArray(R"({"ok":true,"data":{"a")") << 200 << false
                                        << "响应体非 JSON 对象" << none << none;
        // Even with status 204 an empty body is a failure, because success has to be stated in an
        // envelope.
        QTest::newRow("empty body") << QByteArray() << 204 << false << "响应体非 JSON 对象" << none << none;
    }
    void normalizeEnvelope() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, ok);
        QFETCH(QString, msg);
        QFETCH(QString, code);
        QFETCH(QString, data);
        const auto r = normalize<JsonObject>(bodyOf(body), status);
        QCOMPARE(r.ok(), ok);
        QCOMPARE(r.msg(), msg);
        QCOMPARE(r.code().value_or(QStringLiteral("<none>")), code);
        QCOMPARE(r.http(), status);
        QCOMPARE(r.data() ? QString::fromStdString(r.data()->dump()) : QStringLiteral("<none>"), data);
    }

    void wrongTypesRaise_data() {
        QTest::addColumn<QByteArray>("body");
        // Unlike "ok", which falls back to false, a "msg" or "code" of the wrong type raises an
        // error. Null is accepted for both, as the table above shows.
        QTest::newRow("msg a number") << QByteArray(R"({"ok":false,"msg":5})");
        QTest::newRow("msg an object") << QByteArray(R"({"ok":false,"msg":{"zh":"x"}})");
        QTest::newRow("code a number") << QByteArray(R"({"ok":false,"code":401})");
        QTest::newRow("code a boolean") << QByteArray(R"({"ok":false,"code":true})");
    }
    void wrongTypesRaise() {
        QFETCH(QByteArray, body);
        // Written as try and catch because the kind and the text of the error are checked too; the
        // macro used further down looks at the type alone.
        try {
            normalize<JsonObject>(bodyOf(body), 200);
            QFAIL("no error raised");
        } catch (const ApiError &e) {
            QCOMPARE(e.kind(), ApiError::Kind::badAnswer);
            QVERIFY(!e.text().isEmpty());
        }
    }

    void parseRunsOnlyOnPresentData() {
        int calls = 0;
        PayloadParser<int> parse = [&](const json &raw) {
            ++calls;
            return raw.at("n").get<int>();
        };
        auto r = normalize<int>(bodyOf(R"({"ok":true,"data":null})"), 200, parse);
        QVERIFY(!r.data());
        r = normalize<int>(bodyOf(R"({"ok":true})"), 200, parse);
        QVERIFY(!r.data());
        // Neither a null nor a missing "data" may reach the parser, which would throw on at("n").
        QCOMPARE(calls, 0);
        // The parser also runs for a failed answer: ok is false and the status is 400, yet the 7
        // is available to the caller.
        r = normalize<int>(bodyOf(R"({"ok":false,"data":{"n":7}})"), 400, parse);
        QCOMPARE(calls, 1);
        QCOMPARE(r.data().value_or(0), 7);
        QVERIFY(!r.ok());
    }

    void failingParseRaises() {
        // Throws a plain runtime_error, while the checks below expect ApiError, so normalize() has
        // to convert what a parser throws.
        PayloadParser<int> parse = [](const json &raw) -> int {
            if (!raw.is_object())
                throw std::runtime_error("data: expected an object");
            return 1;
        };
        QVERIFY_THROWS_EXCEPTION(ApiError, normalize<int>(bodyOf(R"({"ok":true,"data":"text"})"), 200, parse));
        // A failed answer of the wrong shape is no answer either: it raises too.
        QVERIFY_THROWS_EXCEPTION(ApiError, normalize<int>(bodyOf(R"({"ok":false,"data":[1]})"), 500, parse));
    }

    void textForm() {
        const auto r = normalize<JsonObject>(bodyOf(R"({"ok":false,"msg":"登录失败","code":"ERR_LOGIN"})"), 401);
        QCOMPARE(r.toString(), QStringLiteral("Result(ok:false, code:ERR_LOGIN, http:401, msg:登录失败, data:null)"));
        const auto d = normalize<JsonObject>(bodyOf(R"({"ok":true,"data":{"match":true}})"), 200);
        QCOMPARE(d.toString(), QStringLiteral("Result(ok:true, code:null, http:200, msg:, data:{\"match\":true})"));
        // A local result has no HTTP answer behind it, which shows as status 0.
        const auto local = Result<NoData>::local(false, QStringLiteral("已取消"), QStringLiteral("CANCELLED"));
        QCOMPARE(local.http(), 0);
        QCOMPARE(local.toString(), QStringLiteral("Result(ok:false, code:CANCELLED, http:0, msg:已取消, data:null)"));
    }

    void myDeviceReduction_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");
        // The source is the first match of current_device, the first entry of devices, device, and
        // the data itself. Without an "active" field the value is 1 when an address is present and
        // 0 when not. line_no appears in the result when the source has one.
        QTest::newRow("device only, masked ip -> active 1")
            << QByteArray(R"({"device":{"masked_ip":"203.0.*.*","line_no":"LA-1"}})")
            << QByteArray(R"({"active":1,"line_no":"LA-1","masked_ip":"203.0.*.*"})");
        QTest::newRow("device without ip -> active 0") << QByteArray(R"({"device":{"line_no":"x"}})")
                                                       << QByteArray(R"({"active":0,"line_no":"x","masked_ip":""})");
        // Two sources are combined: the address comes from current_device, but active comes from
        // the first entry of devices. It stays the boolean false and is not turned into 0.
        QTest::newRow("current wins, active from first")
            << QByteArray(R"({"current_device":{"masked_ip":"1.2.*.*"},"devices":[{"masked_ip":"9.9.*.*","active":false}],"device":{"masked_ip":"x"}})")
            << QByteArray(R"({"active":false,"masked_ip":"1.2.*.*"})");
        QTest::newRow("first of devices") << QByteArray(R"({"devices":[{"masked_ip":"5.6.*.*","active":1},{"masked_ip":"x"}]})")
                                          << QByteArray(R"({"active":1,"masked_ip":"5.6.*.*"})");
        // A first entry that is not an object is passed over in favour of device. Its explicit
        // active 0 is kept although an address is present.
        QTest::newRow("first not an object -> device")
            << QByteArray(R"({"devices":["a"],"device":{"masked_ip":"7.7.*.*","active":0}})")
            << QByteArray(R"({"active":0,"masked_ip":"7.7.*.*"})");
        // A numeric address is turned into text, so 42 becomes "42", and it counts as present.
        QTest::newRow("data itself, ip a number") << QByteArray(R"({"masked_ip":42})")
                                                  << QByteArray(R"({"active":1,"masked_ip":"42"})");
        QTest::newRow("null ip counts as missing") << QByteArray(R"({"device":{"masked_ip":null}})")
                                                   << QByteArray(R"({"active":0,"masked_ip":""})");
    }
    void myDeviceReduction() {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        // Compared as text, so the types matter as well: false and 0 would differ. The expected
        // rows list their keys in alphabetical order, as nlohmann::json writes them by default.
        QCOMPARE(QByteArray::fromStdString(CustomerApi::reduceMyDevice(json::parse(data.toStdString())).dump()), expected);
    }

    void deviceIdFormat() {
        // A version 4 UUID in lower case. The version digit is at index 14 (8 + 1 + 4 + 1) and the
        // variant digit at index 19, five places further on, which is what the two character
        // checks below look at.
        static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            // A new store in each round makes the identifier new as well. With a shared store all
            // 200 rounds would return the first one.
            auto store = std::make_shared<fakes::MemorySecureStore>();
            DeviceIdStore ids(store);
            const QString id = QCoro::waitFor(ids.getOrCreateDeviceId());
            QVERIFY2(uuid.match(id).hasMatch(), qPrintable(id));
            QCOMPARE(id.at(14), QLatin1Char('4'));
            QVERIFY(QStringLiteral("89ab").contains(id.at(19)));
            QCOMPARE(store->values.value(QStringLiteral("tavro_device_id")), id);
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 200);
    }

    void deviceIdKeptAndEmptyReplaced() {
        auto store = std::make_shared<fakes::MemorySecureStore>();
        store->values.insert(QStringLiteral("tavro_device_id"), QStringLiteral("kept-id"));
        DeviceIdStore ids(store);
        QCOMPARE(QCoro::waitFor(ids.getOrCreateDeviceId()), QStringLiteral("kept-id"));
        // The value was put into the store directly, so an empty journal shows that reading an
        // existing identifier writes nothing back.
        QVERIFY(store->journal.isEmpty());
        // The same DeviceIdStore is asked again after the stored value was emptied. It has to look
        // at the store again and replace the empty text; a remembered "kept-id" would have 7
        // characters, not 36.
        store->values.insert(QStringLiteral("tavro_device_id"), QString());
        const QString fresh = QCoro::waitFor(ids.getOrCreateDeviceId());
        QCOMPARE(fresh.size(), 36);
        QCOMPARE(QCoro::waitFor(ids.getOrCreateDeviceId()), fresh);
    }

    // Reading never makes an identifier: a support ticket quotes one only if it exists.
    void existingDeviceIdNeverCreates() {
        auto store = std::make_shared<fakes::MemorySecureStore>();
        DeviceIdStore ids(store);
        QVERIFY(!QCoro::waitFor(ids.existingDeviceId()).has_value());
        // An empty journal shows that the read left no write behind, so the identifier found later
        // comes from getOrCreateDeviceId().
        QVERIFY(store->journal.isEmpty());
        const QString made = QCoro::waitFor(ids.getOrCreateDeviceId());
        QCOMPARE(QCoro::waitFor(ids.existingDeviceId()).value_or(QString()), made);
    }

    void deviceIdOverlappingFirstCallsAgree() {
        auto store = std::make_shared<fakes::MemorySecureStore>();
        // The delay keeps the first write pending while the second call starts. Both calls are
        // made before either is awaited, so they really overlap.
        store->writeDelayMs = 30;
        DeviceIdStore ids(store);
        auto a = ids.getOrCreateDeviceId();
        auto b = ids.getOrCreateDeviceId();
        const QString first = QCoro::waitFor(a);
        const QString second = QCoro::waitFor(b);
        QCOMPARE(first, second);
        // One journal entry means one write: the second call shared the first one's identifier
        // instead of storing its own.
        QCOMPARE(store->journal.size(), 1);
    }

    void deviceIdStoreFailureRaises() {
        auto store = std::make_shared<fakes::MemorySecureStore>();
        store->failing = true;
        DeviceIdStore ids(store);
        // A store that fails must surface as an error. Handing out an identifier that was not
        // saved would give the device a different one next time.
        QVERIFY_THROWS_EXCEPTION(std::exception, test::waitOrThrow(ids.getOrCreateDeviceId()));
    }

    void tokenStorageOrderAndPresence() {
        auto store = std::make_shared<fakes::MemorySecureStore>();
        TokenStorage tokens(store);
        QVERIFY(!QCoro::waitFor(tokens.hasToken()));
        // Saves an empty access token on purpose, to tell "stored but empty" from "not stored".
        QCoro::waitFor(tokens.saveTokens(QString(), QStringLiteral("r1")));
        QVERIFY(QCoro::waitFor(tokens.hasToken())); // an empty stored text counts as present
        QCoro::waitFor(tokens.clear());
        // The order is part of the contract: access before refresh, both when saving and when
        // clearing. The reads made by hasToken() leave no entries.
        QCOMPARE(store->journal, QStringList({"write tavro_access_token", "write tavro_refresh_token",
                                              "remove tavro_access_token", "remove tavro_refresh_token"}));
        QVERIFY(!QCoro::waitFor(tokens.readRefresh()));
    }
};

// No window or GUI is needed here; a core application is enough for the event loop that the waits
// run on.
QTEST_GUILESS_MAIN(ApiResultTest)
#include "test_api_result.moc"
