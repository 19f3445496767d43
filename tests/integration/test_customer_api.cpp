// Every customer operation against the fake backend: what goes on the wire (method, path, encoding,
// fields, headers) as one table, the payload conversions, and the fake's state through real flows.
#include "api/api_client.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "memory_secure_store.h"
#include "model/customer.h"
#include "model/device.h"
#include "model/kyc.h"
#include "model/order.h"
#include "model/profile.h"
#include "model/quota.h"
#include "model/quota_history.h"
#include "model/wallet.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <map>

using namespace tavro;
using namespace tavro::fakes;
using tavro::test::waitOrThrow;
using nlohmann::json;

namespace {
// The account that signIn() uses by default, and the one whose order number businessRefusals()
// borrows as a stranger's.
const QString kPhone = QStringLiteral("13800000000");
using Op = std::function<void(CustomerApi &, const QString &tmpDir)>;

// Blocks until the call finishes and drops the Result, so a refusal by the fake does not stop the
// caller. That suits wire(), which judges only the logged request. A thrown ApiError still gets
// through.
template <typename T>
void run(QCoro::Task<Result<T>> task) {
    (void)waitOrThrow(std::move(task));
}

// Maps a row name from wire_data() to the call that row describes. The two tables are joined by
// name only: wire() uses at(), which throws for a row without an entry here, while an entry
// without a row is simply not run.
const std::map<QString, Op> &operations() {
    static const std::map<QString, Op> ops = {
        {"login", [](CustomerApi &a, const QString &) { run(a.login("13800000000", " pass word ")); }},
        {"register+contact", [](CustomerApi &a, const QString &) { run(a.registerAccount("张三", "13900000000", "secret1", "telegram", QString("@zs"))); }},
        {"register-contact", [](CustomerApi &a, const QString &) { run(a.registerAccount("李四", "13900000001", "secret1", "wechat", std::nullopt)); }},
        {"me", [](CustomerApi &a, const QString &) { run(a.me()); }},
        {"quota", [](CustomerApi &a, const QString &) { run(a.quota()); }},
        {"quotaHistory", [](CustomerApi &a, const QString &) { run(a.quotaHistory()); }},
        {"wallet", [](CustomerApi &a, const QString &) { run(a.wallet()); }},
        {"orders", [](CustomerApi &a, const QString &) { run(a.orders()); }},
        {"orderDetail", [](CustomerApi &a, const QString &) { run(a.orderDetail("TV20240101A7")); }},
        {"orderDetail/odd", [](CustomerApi &a, const QString &) { run(a.orderDetail("A/B 1?x%")); }},
        {"createOrder", [](CustomerApi &a, const QString &) { run(a.createOrder("app_flagship", "annual")); }},
        {"payOrderWithBalance", [](CustomerApi &a, const QString &) { run(a.payOrderWithBalance("TV1")); }},
        {"activate", [](CustomerApi &a, const QString &) { run(a.activate()); }},
        {"addQuotaPack", [](CustomerApi &a, const QString &) { run(a.addQuotaPack("300g")); }},
        {"topupRequest/100", [](CustomerApi &a, const QString &) { run(a.topupRequest(Money::yuan(100))); }},
        {"topupRequest/12.5", [](CustomerApi &a, const QString &) { run(a.topupRequest(Money::fromCents(1250))); }},
        {"getAutoRenew", [](CustomerApi &a, const QString &) { run(a.getAutoRenew()); }},
        {"setAutoRenew/on", [](CustomerApi &a, const QString &) { run(a.setAutoRenew(true)); }},
        {"setAutoRenew/off", [](CustomerApi &a, const QString &) { run(a.setAutoRenew(false)); }},
        {"changePassword", [](CustomerApi &a, const QString &) { run(a.changePassword("demo1234", "new&pass=1")); }},
        {"kycStatus", [](CustomerApi &a, const QString &) { run(a.kycStatus()); }},
        {"kycSubmit", [](CustomerApi &a, const QString &) {
             // The inner {"F5", "F2"} becomes a JSON array, because nlohmann::json builds an
             // object only when each element is itself a pair that starts with a string.
             run(a.kycSubmit(json{{"entity_type", "1D"}, {"biz_path", "F"}, {"f_items", {"F5", "F2"}}}));
         }},
        {"kycUpload", [](CustomerApi &a, const QString &dir) {
             // The file on disk is scan.png but the name handed to the call is another one, so the
             // row can tell which of the two reaches the wire.
             QFile f(dir + "/scan.png");
             f.open(QIODevice::WriteOnly);
             f.write("\x89PNG\r\n\x1a\n-data-");
             // QFile buffers its writes; closing flushes them, so the upload that opens the same
             // path sees the whole content.
             f.close();
             run(a.kycUpload(dir + "/scan.png", "营业执照.png"));
         }},
        {"profile", [](CustomerApi &a, const QString &) { run(a.profile("5f1d3c2a-7b8e-4c11-9a0f-3e2d1c0b9a77")); }},
        {"verifyEgress", [](CustomerApi &a, const QString &) { run(a.verifyEgress("dev-1", "203.0.113.45")); }},
        {"myDevice", [](CustomerApi &a, const QString &) { run(a.myDevice()); }},
        {"appDevices", [](CustomerApi &a, const QString &) { run(a.appDevices()); }},
        {"appDeviceRemove", [](CustomerApi &a, const QString &) { run(a.appDeviceRemove(7)); }},
        {"logoutInstance", [](CustomerApi &a, const QString &) { run(a.logoutInstance("dev-1")); }},
        {"notifications", [](CustomerApi &a, const QString &) { run(a.notifications()); }},
        {"notificationRead", [](CustomerApi &a, const QString &) { run(a.notificationRead("all")); }},
        {"securityLog", [](CustomerApi &a, const QString &) { run(a.securityLog()); }},
        {"submitTicket", [](CustomerApi &a, const QString &) { run(a.submitTicket("连不上 & 很慢")); }},
    };
    return ops;
}
} // namespace

// Fixture for the customer operations. Qt Test calls init() and cleanup() around each test
// function and each data row, so tokens, balances, faults and the request log do not leak from one
// case to the next.
class CustomerApiTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestEnv> env;
    std::unique_ptr<FakeBackend> backend;
    // Shared with the TokenStorage inside the client, which is how tokens written here by signIn()
    // end up in request headers.
    std::shared_ptr<MemorySecureStore> store;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<CustomerApi> api;

    // Puts tokens issued by the fake straight into the store instead of calling login(). No
    // request is made, so the log stays empty until the operation under test runs. It has to come
    // before the first call that needs a bearer token.
    void signIn(const QString &phone = QStringLiteral("13800000000")) {
        const auto [at, rt] = backend->issueTokens(phone);
        store->values.insert(QStringLiteral("tavro_access_token"), at);
        store->values.insert(QStringLiteral("tavro_refresh_token"), rt);
    }
    // Reads the token back from the store, so wire() compares the header with what is stored at
    // that moment.
    QString access() const { return store->values.value(QStringLiteral("tavro_access_token")); }

private slots:
    // The order matters: the backend must be started before baseUrl() is read, and the store must
    // exist before the client is built around it.
    void init() {
        env = std::make_unique<test::TestEnv>();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        store = std::make_shared<MemorySecureStore>();
        // The base URL is passed explicitly, so the client talks to this case's own fake.
        client = std::make_unique<ApiClient>(std::make_shared<TokenStorage>(store), [] {}, ApiClient::Timing{},
                                             QUrl(backend->baseUrl()));
        api = std::make_unique<CustomerApi>(*client);
    }
    // Tears down in reverse order of creation: api was built on *client, and the client talks to
    // the backend. The store is left alone here and replaced by the next init().
    void cleanup() {
        api.reset();
        client.reset();
        backend.reset();
        env.reset();
    }

    // Supplies the rows for wire(); Qt Test pairs the two by the _data suffix. Values are streamed
    // in the order the columns are declared, and QFETCH finds them by column name.
    void wire_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QByteArray>("mime");    // "" for none
        QTest::addColumn<QString>("fields");     // form "k=v&k=v" decoded, or query for GET, or JSON body
        QTest::addColumn<bool>("bearer");
        const QByteArray form = "application/x-www-form-urlencoded";
        // Uses one string both as the row's label and as its op value, so the label shown on a
        // failure is also the key in operations(). It returns the row so that the other columns
        // can be streamed on.
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name) << QString::fromLatin1(name); };
        // The password keeps its leading and trailing space, so trimming it anywhere on the way
        // would fail this row. Byte columns need an explicit QByteArray because Qt Test stores a
        // bare literal as QString.
        row("login") << QByteArray("POST") << QByteArray("/api/v1/customer/login") << form
                     << "phone=13800000000&password= pass word " << false;
        // agreed_version is not among the arguments of registerAccount(); the API layer adds it.
        row("register+contact") << QByteArray("POST") << QByteArray("/api/v1/customer/register") << form
                                << "name=张三&phone=13900000000&password=secret1&contact_type=telegram&contact_account=@zs&agreed_version=V0.1"
                                << false;
        // A contact of std::nullopt leaves contact_account out altogether; it is not sent as an
        // empty field.
        row("register-contact") << QByteArray("POST") << QByteArray("/api/v1/customer/register") << form
                                << "name=李四&phone=13900000001&password=secret1&contact_type=wechat&agreed_version=V0.1" << false;
        row("me") << QByteArray("GET") << QByteArray("/api/v1/customer/me") << QByteArray() << "" << true;
        row("quota") << QByteArray("GET") << QByteArray("/api/v1/customer/quota") << QByteArray() << "" << true;
        // The operation passes no argument, so days=30 is the API layer's default. The query is
        // checked in the fields column and is not part of rawPath.
        row("quotaHistory") << QByteArray("GET") << QByteArray("/api/v1/customer/quota_history") << QByteArray() << "days=30" << true;
        row("wallet") << QByteArray("GET") << QByteArray("/api/v1/customer/wallet") << QByteArray() << "" << true;
        row("orders") << QByteArray("GET") << QByteArray("/api/v1/customer/orders") << QByteArray() << "" << true;
        row("orderDetail") << QByteArray("GET") << QByteArray("/api/v1/customer/orders/TV20240101A7") << QByteArray() << "" << true;
        // The order number "A/B 1?x%" must stay a single path segment: / becomes %2F, the space
        // %20, ? becomes %3F and % becomes %25. Unescaped, the slash would split the path and the
        // question mark would start a query.
        row("orderDetail/odd") << QByteArray("GET") << QByteArray("/api/v1/customer/orders/A%2FB%201%3Fx%25") << QByteArray() << ""
                               << true;
        row("createOrder") << QByteArray("POST") << QByteArray("/api/v1/customer/new_order") << form
                           << "new_plan=app_flagship&term=annual" << true;
        row("payOrderWithBalance") << QByteArray("POST") << QByteArray("/api/v1/customer/pay_order_with_balance") << form
                                   << "order_no=TV1" << true;
        // A POST without fields still announces the form encoding, with nothing in the body to
        // decode.
        row("activate") << QByteArray("POST") << QByteArray("/api/v1/customer/activate") << form << "" << true;
        row("addQuotaPack") << QByteArray("POST") << QByteArray("/api/v1/customer/quota_pack") << form << "sku=300g" << true;
        // Whole yuan are sent without decimals: Money::yuan(100) gives "100". The method field is
        // filled in by the API layer.
        row("topupRequest/100") << QByteArray("POST") << QByteArray("/api/topup_request") << form << "amount=100&method=wechat" << true;
        // Amounts with a fraction get two decimals: 1250 cents go out as "12.50", not "12.5".
        row("topupRequest/12.5") << QByteArray("POST") << QByteArray("/api/topup_request") << form << "amount=12.50&method=wechat"
                                 << true;
        row("getAutoRenew") << QByteArray("GET") << QByteArray("/api/v1/customer/auto_renew") << QByteArray() << "" << true;
        // The flag travels as 1 or 0, not as true or false.
        row("setAutoRenew/on") << QByteArray("POST") << QByteArray("/api/v1/customer/auto_renew") << form << "auto_renew=1" << true;
        row("setAutoRenew/off") << QByteArray("POST") << QByteArray("/api/v1/customer/auto_renew") << form << "auto_renew=0" << true;
        row("changePassword") << QByteArray("POST") << QByteArray("/api/v1/customer/change_password") << form
                              << "old_password=demo1234&new_password=new&pass=1" << true;
        row("kycStatus") << QByteArray("GET") << QByteArray("/api/v1/customer/kyc/status") << QByteArray() << "" << true;
        // The keys are in alphabetical order, unlike in operations(), because nlohmann::json keeps
        // object keys sorted and dump() writes them that way.
        row("kycSubmit") << QByteArray("POST") << QByteArray("/api/v1/customer/kyc/submit") << QByteArray("application/json")
                         << R"({"biz_path":"F","entity_type":"1D","f_items":["F5","F2"]})" << true;
        // Written as part name, file name and part type, the form wire() builds for a single part.
        // The file name is the one passed to kycUpload(), not scan.png from the disk.
        row("kycUpload") << QByteArray("POST") << QByteArray("/api/v1/customer/kyc/upload") << QByteArray("multipart/form-data")
                         << "entity_doc=营业执照.png;image/png" << true;
        row("profile") << QByteArray("GET") << QByteArray("/api/v1/customer/profile") << QByteArray()
                       << "device_id=5f1d3c2a-7b8e-4c11-9a0f-3e2d1c0b9a77" << true;
        row("verifyEgress") << QByteArray("POST") << QByteArray("/api/v1/customer/verify_egress") << form
                            << "device_id=dev-1&observed_ip=203.0.113.45" << true;
        row("myDevice") << QByteArray("GET") << QByteArray("/api/v1/customer/my_device") << QByteArray() << "" << true;
        row("appDevices") << QByteArray("GET") << QByteArray("/api/v1/customer/app_devices") << QByteArray() << "" << true;
        row("appDeviceRemove") << QByteArray("POST") << QByteArray("/api/v1/customer/app_devices/remove") << form << "id=7" << true;
        row("logoutInstance") << QByteArray("POST") << QByteArray("/api/v1/customer/app/logout_instance") << form << "device_id=dev-1"
                              << true;
        row("notifications") << QByteArray("GET") << QByteArray("/api/v1/customer/notifications") << QByteArray() << "" << true;
        row("notificationRead") << QByteArray("POST") << QByteArray("/api/v1/customer/notifications/read") << form << "id=all" << true;
        row("securityLog") << QByteArray("GET") << QByteArray("/api/v1/customer/security_log") << QByteArray() << "" << true;
        row("submitTicket") << QByteArray("POST") << QByteArray("/api/ticket") << form << "content=连不上 & 很慢" << true;
    }
    // Runs one operation against the fake and compares the request it logged with the row, column
    // by column. The answer itself is not looked at.
    void wire() {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, rawPath);
        QFETCH(QByteArray, mime);
        QFETCH(QString, fields);
        QFETCH(bool, bearer);
        // Tokens are stored for the login and register rows as well, so their false in the bearer
        // column means the header is left off even though a token is available.
        signIn();
        operations().at(op)(*api, env->root());
        const auto log = backend->requests();
        QCOMPARE(log.size(), 1); // exactly one request per operation
        // The size check above leaves the function on a mismatch, so log[0] exists here.
        const LoggedRequest &r = log[0];
        QCOMPARE(r.method, method);
        QCOMPARE(r.rawPath, rawPath);
        // Parameters are cut off, since a multipart boundary is not a fixed text:
        // "multipart/form-data; boundary=..." is compared as "multipart/form-data". For a request
        // without the header, split() still returns one empty element, so first() is valid and
        // equals the empty mime.
        QCOMPARE(r.contentType.split(';').first(), mime);
        // Compared in both directions: a missing header fails the signed-in rows and an extra one
        // fails the login and register rows.
        QCOMPARE(r.hasHeader("authorization"), bearer);
        if (bearer)
            QCOMPARE(r.header("authorization"), "Bearer " + access().toUtf8());
        QString seen;
        // Joins the pairs in list order without sorting, so the order of the fields is part of
        // what a row checks.
        auto join = [](const QList<QPair<QString, QString>> &pairs) {
            QStringList parts;
            for (const auto &[k, v] : pairs)
                parts << k + u'=' + v;
            return parts.join(u'&');
        };
        // The branch follows the expected mime, which the check above has already matched with the
        // real one. JSON is dumped again from its parsed form, so spacing in the body does not
        // matter. A multipart body without exactly one part becomes "parts: N", which cannot match
        // the row and shows the count in the failure message.
        if (mime == "application/x-www-form-urlencoded")
            seen = join(r.form);
        else if (mime == "application/json")
            seen = QString::fromStdString(r.json.dump());
        else if (mime == "multipart/form-data")
            seen = r.parts.size() == 1 ? QString::fromLatin1(r.parts[0].name) + u'=' + r.parts[0].fileName + u';' +
                                             QString::fromLatin1(r.parts[0].contentType)
                                       : QStringLiteral("parts: %1").arg(r.parts.size());
        else
            seen = join(r.query);
        QCOMPARE(seen, fields);
        if (method == "GET")
            QVERIFY(r.body.isEmpty());
    }

    // Checks that the fake's answers for the default account arrive as typed values. Optional
    // fields are read through value_or() with an empty string, so a missing one shows up as a
    // failed comparison instead of an access to an empty optional.
    void payloadsConvert() {
        signIn();
        const auto me = waitOrThrow(api->me());
        QCOMPARE(me.data()->phone.value_or(QString()), kPhone);
        QCOMPARE(me.data()->plan.value_or(QString()), QStringLiteral("app_std"));
        const auto history = waitOrThrow(api->quotaHistory());
        // One point for each day of the default days=30 query.
        QCOMPARE(int(history.data()->series.size()), 30);
        const auto wallet = waitOrThrow(api->wallet());
        QVERIFY(!wallet.data()->transactions.empty());
        const auto device = waitOrThrow(api->myDevice());
        // The device address is shown with its last two octets masked.
        QCOMPARE(device.data()->maskedIp.value_or(QString()), QStringLiteral("203.0.*.*"));
        QVERIFY(device.data()->assignedAt.has_value());
        const auto profile = waitOrThrow(api->profile(QStringLiteral("11111111-2222-4333-8444-555555555555")));
        QVERIFY(profile.ok());
        QVERIFY(profile.data()->hasHandshake());
        QCOMPARE(profile.data()->egressIdentity->locationLabel(), QStringLiteral("美国 · 洛杉矶"));
        const auto ticket = waitOrThrow(api->submitTicket(QStringLiteral("help")));
        QVERIFY(ticket.ok());
        // An answer can succeed and still carry no data, so ok() and data() have to be tested
        // separately.
        QVERIFY(!ticket.data());
    }

    // Feeds orders() canned bodies to pin down how it treats a malformed list: bad elements are
    // dropped one at a time and the rest keep their order.
    void ordersSkipNonObjects() {
        signIn();
        backend->setFault(QStringLiteral("/api/v1/customer/orders"),
                          Fault::rawBody(R"({"ok":true,"data":{"orders":[{"order_no":"A1","status":"cancelled"},"text",{"order_no":"B2"}]}})"));
        const auto r = waitOrThrow(api->orders());
        // Of the three elements the plain string "text" is skipped, which leaves A1 at index 0 and
        // B2 at index 1. B2 has no status and is kept all the same.
        QCOMPARE(int(r.data()->size()), 2);
        QCOMPARE(r.data()->at(0).orderNo, QStringLiteral("A1"));
        // For "cancelled" the label is the status text itself.
        QCOMPARE(r.data()->at(0).statusLabel(), QStringLiteral("cancelled"));
        QCOMPARE(r.data()->at(1).orderNo, QStringLiteral("B2"));
        // With a string where the list belongs, the call still yields data, and that data is an
        // empty list.
        backend->setFault(QStringLiteral("/api/v1/customer/orders"), Fault::rawBody(R"({"ok":true,"data":{"orders":"none"}})"));
        QCOMPARE(int(waitOrThrow(api->orders()).data()->size()), 0);
    }

    // A file that cannot be opened is reported as a thrown ApiError of kind local, unlike a
    // refusal by the backend, which comes back as a Result.
    void unreadableUploadFailsBeforeAnyRequest() {
        signIn();
        try {
            waitOrThrow(api->kycUpload(env->root() + QStringLiteral("/missing.pdf"), QStringLiteral("missing.pdf")));
            // Reached only if the upload did not throw; without it such a run would go on past the
            // catch block.
            QFAIL("no error");
        } catch (const ApiError &e) {
            QCOMPARE(e.kind(), ApiError::Kind::local);
        }
        QCOMPARE(backend->requests().size(), 0);
    }

    // The fake's state through a customer's real path: order, pay from the wallet, activate,
    // fetch a profile, verify the exit, hit the seat limit, free a seat.
    void orderToConnection() {
        // This account has no exit assigned yet, which the ERR_NO_EGRESS answer below relies on.
        const QString phone = QStringLiteral("13800000001");
        signIn(phone);
        const auto order = waitOrThrow(api->createOrder(QStringLiteral("app_std"), QStringLiteral("monthly")));
        QVERIFY(order.ok());
        // The number is made by the fake, so it is read from the answer and reused for the detail
        // and payment calls.
        const QString no = QString::fromStdString(order.data()->at("order_no").get<std::string>());
        QCOMPARE(waitOrThrow(api->orderDetail(no)).data()->at("summary").at("total_due").get<double>(), 799.0);
        // Before payment and activation there is no exit, so a profile is refused. The same call
        // for dev-a succeeds further down.
        QCOMPARE(waitOrThrow(api->profile(QStringLiteral("dev-a"))).code().value_or(QString()), QStringLiteral("ERR_NO_EGRESS"));
        QVERIFY(waitOrThrow(api->payOrderWithBalance(no)).ok());
        // The wallet starts at 2000 and the order costs 799, which leaves 1201.
        QCOMPARE(backend->balance(phone), 2000.0 - 799.0);
        // Paying the same order twice is refused because of its state.
        QCOMPARE(waitOrThrow(api->payOrderWithBalance(no)).code().value_or(QString()), QStringLiteral("ERR_STATE"));
        QVERIFY(waitOrThrow(api->activate()).ok());
        QVERIFY(waitOrThrow(api->quota()).data()->hasDevice);

        backend->setExitIp(QStringLiteral("127.0.0.77"));
        QVERIFY(waitOrThrow(api->profile(QStringLiteral("dev-a"))).ok());
        // True only for a successful answer whose match field is true. A refusal stops at ok()
        // before data() is dereferenced, and a missing field counts as no match.
        auto match = [&](const QString &dev, const QString &ip) {
            const auto r = waitOrThrow(api->verifyEgress(dev, ip));
            return r.ok() && r.data()->value("match", false);
        };
        QVERIFY(match(QStringLiteral("dev-a"), QStringLiteral("127.0.0.77")));
        QVERIFY(!match(QStringLiteral("dev-a"), QStringLiteral("198.51.100.9")));
        backend->setDeviceExitIp(QStringLiteral("dev-a"), QStringLiteral("198.51.100.9"));
        QVERIFY(match(QStringLiteral("dev-a"), QStringLiteral("198.51.100.9")));

        // Fetching a profile is what takes a seat: dev-a already holds one, so with a limit of 1
        // the request for dev-b is refused.
        backend->setSeatLimit(phone, 1);
        QCOMPARE(waitOrThrow(api->profile(QStringLiteral("dev-b"))).code().value_or(QString()), QStringLiteral("ERR_DEVICE_LIMIT"));
        const auto devices = waitOrThrow(api->appDevices());
        // Still 1, so the refused dev-b was not registered.
        QCOMPARE(devices.data()->at("used").get<int>(), 1);
        // Removal takes the numeric id of the list entry, not the device name that was sent with
        // the profile request.
        const qint64 id = devices.data()->at("devices").at(0).at("id").get<qint64>();
        QVERIFY(waitOrThrow(api->appDeviceRemove(id)).ok());
        // The same request that hit the limit goes through once dev-a's seat is free.
        QVERIFY(waitOrThrow(api->profile(QStringLiteral("dev-b"))).ok());
    }

    // Refusals come back as Results holding an error code and HTTP status, so they are read from
    // the value and nothing is caught. This account is used because its balance does not cover the
    // 500g pack.
    void businessRefusals() {
        signIn(QStringLiteral("13800000002"));
        const auto pack = waitOrThrow(api->addQuotaPack(QStringLiteral("500g")));
        QCOMPARE(pack.code().value_or(QString()), QStringLiteral("ERR_BALANCE"));
        QCOMPARE(pack.http(), 402);
        // Somebody else's order.
        const QString other = QString::fromStdString(backend->accountState(kPhone)["orders"][0]["order_no"].get<std::string>());
        // The number belongs to an order of kPhone, while the signed-in account is 13800000002, so
        // the order exists but access to it is denied.
        const auto detail = waitOrThrow(api->orderDetail(other));
        QCOMPARE(detail.code().value_or(QString()), QStringLiteral("ERR_FORBIDDEN"));
        // Upload limits answered with 415 and 413.
        backend->setKycLimits(64, 100);
        const QString big = env->root() + QStringLiteral("/big.pdf");
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte over the 64-byte limit for a single file.
        f.write(QByteArray(65, 'p'));
        f.close();
        QCOMPARE(waitOrThrow(api->kycUpload(big, QStringLiteral("big.pdf"))).http(), 413);
        // The same 65-byte file under an .exe name gets 415 instead of 413, so the type is taken
        // from the upload name and checked before the size.
        QCOMPARE(waitOrThrow(api->kycUpload(big, QStringLiteral("big.exe"))).http(), 415);
        // Notifications read one by one and all at once.
        auto unread = [&] { return waitOrThrow(api->notifications()).data()->at("unread").get<int>(); };
        QCOMPARE(unread(), 2);
        // auto copies the JSON array, so items stays valid after the temporary Result is gone.
        const auto items = waitOrThrow(api->notifications()).data()->at("items");
        // The id is a number in the list but is sent as text, because the same parameter also
        // accepts "all".
        QVERIFY(waitOrThrow(api->notificationRead(QString::number(items.at(0).at("id").get<qint64>()))).ok());
        QCOMPARE(unread(), 1);
        QVERIFY(waitOrThrow(api->notificationRead(QStringLiteral("all"))).ok());
        QCOMPARE(unread(), 0);
        // A wrong old password is refused and leaves the current one in place, as the next call
        // shows by succeeding with it.
        QVERIFY(!waitOrThrow(api->changePassword(QStringLiteral("nope"), QStringLiteral("123456"))).ok());
        QVERIFY(waitOrThrow(api->changePassword(QStringLiteral("demo1234"), QStringLiteral("123456"))).ok());
        // The change just made is expected as the first entry of the log.
        QCOMPARE(waitOrThrow(api->securityLog()).data()->at("events").at(0).at("type").get<std::string>(), "password_changed");
    }

    // Starts the real devserver program, takes its address from the first output line and talks to
    // it with a separate client. The fake created by init() plays no part, so signIn() is not
    // used: its tokens would come from the wrong server.
    void devserverPrintsItsUrlAndServes() {
        const QString exe = qEnvironmentVariable("TAVRO_BUILD_DIR") + QStringLiteral("/tools/devserver/tavro-devserver");
        if (!QFile::exists(exe))
            QSKIP("tavro-devserver not built");
        QProcess proc;
        // Port 0 lets the system choose a free port, so the address is known only from what the
        // program prints.
        proc.start(exe, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--exit-ip"), QStringLiteral("127.0.0.9")});
        QVERIFY(proc.waitForStarted());
        QVERIFY(proc.waitForReadyRead(10000));
        // One read may deliver only part of a line, so this waits until a full one is buffered.
        while (!proc.canReadLine())
            QVERIFY(proc.waitForReadyRead(5000));
        const QString first = QString::fromUtf8(proc.readLine()).trimmed();
        // Anchored at both ends, so extra text on the line fails the match. Group 1 is the bare
        // URL handed to the client below.
        const auto m = QRegularExpression(QStringLiteral("^TAVRO_BACKEND_URL=(http://127\\.0\\.0\\.1:\\d+)$")).match(first);
        QVERIFY2(m.hasMatch(), qPrintable(first));
        ApiClient remote(std::make_shared<TokenStorage>(store), [] {}, ApiClient::Timing{}, QUrl(m.captured(1)));
        CustomerApi remoteApi(remote);
        // The store is empty at this point; the tokens from this login are what let the myDevice()
        // call below succeed.
        QVERIFY(waitOrThrow(remoteApi.login(kPhone, QStringLiteral("demo1234"))).ok());
        const auto dev = waitOrThrow(remoteApi.myDevice());
        QCOMPARE(dev.data()->maskedIp.value_or(QString()), QStringLiteral("127.0.*.*"));
        // Asks the program to exit and waits for it. If a check above fails first, the QProcess
        // destructor kills the child, so none is left running.
        proc.terminate();
        QVERIFY(proc.waitForFinished(5000));
    }
};

// Runs the tests under a QCoreApplication, which gives network and process code an event loop
// without needing a display. The .moc include below is required because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(CustomerApiTest)
#include "test_customer_api.moc"
