// Conversions of backend JSON into the records: type rules, defaults, null handling, the lenient
// readers of lists and documents, and the derived values the screens show.
#include "model/app_devices.h"
#include "model/customer.h"
#include "model/device.h"
#include "model/kyc.h"
#include "model/model_error.h"
#include "model/notifications.h"
#include "model/order.h"
#include "model/order_detail.h"
#include "model/profile.h"
#include "model/quota.h"
#include "model/quota_history.h"
#include "model/security_event.h"
#include "model/wallet.h"

#include <QTest>
#include <functional>
#include <map>

using namespace tavro;
using nlohmann::json;

namespace {

using Fields = std::map<QString, QString>;

const QString kNone = QStringLiteral("<none>");

QString opt(const std::optional<QString> &v) { return v ? *v : kNone; }
QString opt(const std::optional<qint64> &v) { return v ? QString::number(*v) : kNone; }
QString opt(const std::optional<double> &v) { return v ? QString::number(*v) : kNone; }
QString opt(const std::optional<Money> &v) { return v ? v->text() : kNone; }
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
// "text|amount" of a value that should be an amount.
QString sent(const SentAmount &a) { return opt(a.text) + QLatin1Char('|') + opt(a.money); }

Fields egressFields(const EgressIdentity &e)
{
    return {{"countryName", e.countryName}, {"city", e.city}, {"networkLabel", e.networkLabel},
            {"maskedIp", e.maskedIp}, {"hasLocation", flag(e.hasLocation())}, {"locationLabel", e.locationLabel()}};
}

// Every model reduced to its fields in text form, so one table covers them all.
const std::map<QString, std::function<Fields(const json &)>> &models()
{
    static const std::map<QString, std::function<Fields(const json &)>> m = {
        {"ConnectionProfile", [](const json &j) {
             const auto p = ConnectionProfile::fromJson(j);
             Fields f{{"server", opt(p.server)}, {"port", opt(p.port)}, {"uuid", opt(p.uuid)},
                      {"flow", opt(p.flow)}, {"servername", opt(p.servername)},
                      {"reality", p.reality ? QString::fromStdString(p.reality->dump()) : kNone},
                      {"publicKey", p.realityText("publicKey")}, {"shortId", p.realityText("shortId")},
                      {"clientFingerprint", opt(p.clientFingerprint)},
                      {"egress", p.egressIdentity ? p.egressIdentity->locationLabel() : kNone},
                      {"hasHandshake", flag(p.hasHandshake())}};
             return f;
         }},
        {"EgressIdentity", [](const json &j) { return egressFields(EgressIdentity::fromJson(j)); }},
        {"VerifyEgressAnswer", [](const json &j) { return Fields{{"match", flag(VerifyEgressAnswer::fromJson(j).match)}}; }},
        {"Customer", [](const json &j) {
             const auto c = Customer::fromJson(j);
             return Fields{{"id", opt(c.id)}, {"name", opt(c.name)}, {"phone", opt(c.phone)},
                           {"status", opt(c.status)}, {"intendedPlan", opt(c.intendedPlan)}, {"plan", opt(c.plan)},
                           {"contactType", opt(c.contactType)}, {"contactAccount", opt(c.contactAccount)},
                           {"depositPaidCny", opt(c.depositPaidCny)}};
         }},
        {"LoginResult", [](const json &j) {
             const auto r = LoginResult::fromJson(j);
             return Fields{{"access", r.access}, {"refresh", r.refresh}};
         }},
        {"Quota", [](const json &j) {
             const auto q = Quota::fromJson(j);
             return Fields{{"quotaTotalMb", QString::number(q.quotaTotalMb)}, {"usedMb", QString::number(q.usedMb)},
                           {"quotaRemainingMb", QString::number(q.quotaRemainingMb)}, {"hasDevice", flag(q.hasDevice)}};
         }},
        {"QuotaHistory", [](const json &j) {
             const auto h = QuotaHistory::fromJson(j);
             QStringList days;
             for (const auto &d : h.series)
                 days << d.day + QLatin1Char('=') + QString::number(d.usedMb);
             return Fields{{"series", days.join(QLatin1Char(','))}};
         }},
        {"Wallet", [](const json &j) {
             const auto w = Wallet::fromJson(j);
             QStringList txns;
             for (const auto &t : w.transactions)
                 txns << QString::fromStdString(t.dump());
             const BillingCycle cycle = w.billingCurrent.value_or(BillingCycle());
             return Fields{{"balance", w.balance.text()}, {"transactions", txns.join(QLatin1Char(','))},
                           {"billingCurrent", flag(w.billingCurrent.has_value())}, {"cycleEnd", opt(cycle.cycleEnd)},
                           {"unpaid", flag(cycle.unpaid)}, {"amount", cycle.amount.text()}};
         }},
        {"AutoRenew", [](const json &j) { return Fields{{"on", flag(readAutoRenew(j))}}; }},
        {"TxnView", [](const json &j) {
             const auto t = TxnView::fromMap(j);
             return Fields{{"typeLabel", t.typeLabel}, {"amountText", t.amountText}, {"isCredit", flag(t.isCredit)},
                           {"description", t.description}, {"createdAt", t.createdAt}};
         }},
        {"OrderCard", [](const json &j) {
             const auto o = OrderCard::fromJson(j);
             return Fields{{"orderNo", o.orderNo}, {"planName", o.planName}, {"termLabel", o.termLabel},
                           {"status", o.status}, {"tier", o.tier}, {"statusLabel", o.statusLabel()},
                           {"isHardwareTier", flag(o.isHardwareTier())}, {"tierKnown", flag(o.tierKnown())}};
         }},
        {"OrderDetail", [](const json &j) {
             const auto d = readOrderDetail(j);
             QStringList items;
             for (const auto &i : d.items)
                 items << i.tier + QLatin1Char('/') + i.term + QLatin1Char('/') + sent(i.cycle);
             return Fields{{"orderNo", d.orderNo}, {"status", d.status}, {"createdAt", d.createdAt},
                           {"planLabel", d.planLabel}, {"termLabel", d.termLabel}, {"svcDep", sent(d.serviceDeposit)},
                           {"devDep", sent(d.deviceDeposit)}, {"totalDue", sent(d.totalDue)},
                           {"items", items.join(QLatin1Char(','))}, {"payDeclared", flag(d.payDeclared)},
                           {"shipping", d.shipping ? QStringList{d.shipping->name, d.shipping->phone, d.shipping->address}.join(QLatin1Char('/')) : kNone}};
         }},
        {"Notifications", [](const json &j) {
             QStringList items;
             for (const auto &n : notifications::readNotifications(j))
                 items << QStringList{n.id, n.kind, n.title, n.body, flag(n.unread), n.at}.join(QLatin1Char('|'));
             return Fields{{"unread", QString::number(notifications::unreadCount(j))}, {"items", items.join(QLatin1Char(','))}};
         }},
        {"IsUnread", [](const json &j) { return Fields{{"unread", flag(notifications::isUnread(j.value("is_read", json())))}}; }},
        {"AppDevices", [](const json &j) {
             const auto list = readAppDevices(j);
             QStringList devices;
             for (const auto &d : list.devices)
                 devices << QStringList{QString::number(d.id), d.tail, d.platform, d.lastSeen, flag(d.active)}.join(QLatin1Char('|'));
             return Fields{{"used", QString::number(list.used)}, {"limit", QString::number(list.limit)},
                           {"devices", devices.join(QLatin1Char(','))}};
         }},
        {"SecurityEvents", [](const json &j) {
             QStringList events;
             for (const auto &e : readSecurityEvents(j))
                 events << QStringList{e.type, e.title, e.detail, e.at}.join(QLatin1Char('|'));
             return Fields{{"events", events.join(QLatin1Char(','))}};
         }},
        {"KycStatus", [](const json &j) {
             const auto k = KycStatus::fromJson(j);
             return Fields{{"kycState", k.kycState}, {"filesCount", QString::number(k.filesCount)},
                           {"stateLabel", k.stateLabel()}};
         }},
        {"DeviceInfo", [](const json &j) {
             const auto d = DeviceInfo::fromJson(j);
             return Fields{{"maskedIp", opt(d.maskedIp)}, {"lineNo", opt(d.lineNo)},
                           {"assignedAt", d.assignedAt ? QString::number(d.assignedAt->toMSecsSinceEpoch()) : kNone},
                           {"assignedSpec", d.assignedAt ? QString::number(int(d.assignedAt->timeSpec())) : kNone}};
         }},
    };
    return m;
}

qint64 localMs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch();
}

} // namespace

class TestModels : public QObject {
    Q_OBJECT

private slots:
    // One row: a model, its input, one field and the expected text; "!key" means the conversion
    // fails with a ModelError naming that key.
    void conversion_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        auto row = [](const char *name, const char *model, const char *input, const char *field, const QString &expected) {
            QTest::newRow(name) << QString::fromLatin1(model) << QByteArray(input) << QString::fromLatin1(field) << expected;
        };
        const QString none = kNone;

        // Connection profile
        row("profile port int", "ConnectionProfile", R"({"server":"a.example","port":443})", "port", "443");
        row("profile port text", "ConnectionProfile", R"({"port":"443"})", "port", "!port");
        row("profile port real", "ConnectionProfile", R"({"port":443.0})", "port", "!port");
        row("profile port 0", "ConnectionProfile", R"({"port":0})", "port", "0");
        row("profile port null", "ConnectionProfile", R"({"port":null})", "port", none);
        row("profile uuid number", "ConnectionProfile", R"({"uuid":7})", "uuid", "!uuid");
        row("profile server null", "ConnectionProfile", R"({"server":null})", "server", none);
        row("profile flow list", "ConnectionProfile", R"({"flow":[]})", "flow", "!flow");
        row("profile servername", "ConnectionProfile", R"({"servername":"sni.example"})", "servername", "sni.example");
        row("profile tls bool", "ConnectionProfile", R"({"tls":true,"server":"s"})", "server", "s");
        row("profile tls text", "ConnectionProfile", R"({"tls":"yes"})", "server", "!tls");
        row("profile reality text", "ConnectionProfile", R"({"reality":"x"})", "reality", none);
        row("profile reality list", "ConnectionProfile", R"({"reality":[1]})", "reality", none);
        row("profile reality key", "ConnectionProfile", R"({"reality":{"publicKey":"pk","shortId":"ab"}})", "publicKey", "pk");
        row("profile shortId number", "ConnectionProfile", R"({"reality":{"shortId":1234}})", "shortId", "1234");
        row("profile shortId null", "ConnectionProfile", R"({"reality":{"shortId":null}})", "shortId", "");
        row("profile fp camel wins", "ConnectionProfile", R"({"clientFingerprint":"chrome","client_fingerprint":"firefox"})", "clientFingerprint", "chrome");
        row("profile fp snake", "ConnectionProfile", R"({"client_fingerprint":"firefox"})", "clientFingerprint", "firefox");
        row("profile fp camel null", "ConnectionProfile", R"({"clientFingerprint":null,"client_fingerprint":"firefox"})", "clientFingerprint", "firefox");
        row("profile fp camel wrong", "ConnectionProfile", R"({"clientFingerprint":1,"client_fingerprint":"firefox"})", "clientFingerprint", "!clientFingerprint");
        row("profile fp snake wrong", "ConnectionProfile", R"({"client_fingerprint":true})", "clientFingerprint", "!client_fingerprint");
        row("profile egress object", "ConnectionProfile", R"({"egress_identity":{"country_name":"日本","city":"东京"}})", "egress", "日本 · 东京");
        row("profile egress text", "ConnectionProfile", R"({"egress_identity":"jp"})", "egress", none);
        row("profile egress bad key", "ConnectionProfile", R"({"egress_identity":{"city":3}})", "egress", "!city");
        row("profile unknown keys", "ConnectionProfile", R"({"other":[1,2],"server":"s"})", "server", "s");

        // Handshake test: a server and a non-empty uuid; flow plays no part.
        row("handshake both", "ConnectionProfile", R"({"server":"s","uuid":"u","flow":""})", "hasHandshake", "true");
        row("handshake empty server", "ConnectionProfile", R"({"server":"","uuid":"u"})", "hasHandshake", "true");
        row("handshake empty uuid", "ConnectionProfile", R"({"server":"s","uuid":""})", "hasHandshake", "false");
        row("handshake no server", "ConnectionProfile", R"({"uuid":"u"})", "hasHandshake", "false");
        row("handshake empty", "ConnectionProfile", "{}", "hasHandshake", "false");

        // Egress identity
        row("egress both", "EgressIdentity", R"({"country_name":"日本","city":"东京"})", "locationLabel", "日本 · 东京");
        row("egress city only", "EgressIdentity", R"({"city":"东京"})", "locationLabel", "东京");
        row("egress country only", "EgressIdentity", R"({"country_name":"日本","city":""})", "locationLabel", "日本");
        row("egress neither", "EgressIdentity", "{}", "locationLabel", "");
        row("egress neither location", "EgressIdentity", R"({"network_label":"住宅网络"})", "hasLocation", "false");
        row("egress city location", "EgressIdentity", R"({"city":"东京"})", "hasLocation", "true");
        row("egress null", "EgressIdentity", R"({"masked_ip":null})", "maskedIp", "");
        row("egress masked", "EgressIdentity", R"({"masked_ip":"1.2.*.*"})", "maskedIp", "1.2.*.*");
        row("egress flag number", "EgressIdentity", R"({"flag":1})", "city", "!flag");
        row("egress country checked", "EgressIdentity", R"({"country":false})", "city", "!country");
        row("egress network_type checked", "EgressIdentity", R"({"network_type":{}})", "city", "!network_type");
        row("egress label wrong", "EgressIdentity", R"({"network_label":2})", "networkLabel", "!network_label");

        // Exit verification: only the boolean true matches.
        row("match true", "VerifyEgressAnswer", R"({"match":true})", "match", "true");
        row("match false", "VerifyEgressAnswer", R"({"match":false})", "match", "false");
        row("match text", "VerifyEgressAnswer", R"({"match":"true"})", "match", "false");
        row("match one", "VerifyEgressAnswer", R"({"match":1})", "match", "false");
        row("match absent", "VerifyEgressAnswer", "{}", "match", "false");
        row("match not object", "VerifyEgressAnswer", "[true]", "match", "false");

        // Customer
        row("customer id", "Customer", R"({"id":5})", "id", "5");
        row("customer id text", "Customer", R"({"id":"5"})", "id", "!id");
        row("customer id real", "Customer", R"({"id":5.0})", "id", "!id");
        row("customer id missing", "Customer", "{}", "id", none);
        row("customer name number", "Customer", R"({"name":1})", "name", "!name");
        row("customer phone", "Customer", R"({"phone":"13800000000"})", "phone", "13800000000");
        row("customer status text", "Customer", R"({"status":"active"})", "status", "active");
        row("customer status number", "Customer", R"({"status":3})", "status", "3");
        row("customer status bool", "Customer", R"({"status":true})", "status", "true");
        row("customer status null", "Customer", R"({"status":null})", "status", none);
        row("customer plan", "Customer", R"({"plan":"app_std"})", "plan", "app_std");
        row("customer plan wrong", "Customer", R"({"plan":1})", "plan", "!plan");
        row("customer intended wrong", "Customer", R"({"intended_plan":{}})", "intendedPlan", "!intended_plan");
        row("customer contact type", "Customer", R"({"contact_type":"wechat"})", "contactType", "wechat");
        row("customer contact account wrong", "Customer", R"({"contact_account":5})", "contactAccount", "!contact_account");
        row("customer deposit int", "Customer", R"({"deposit_paid_cny":500})", "depositPaidCny", "500");
        row("customer deposit real", "Customer", R"({"deposit_paid_cny":99.5})", "depositPaidCny", "99.50");
        row("customer deposit text", "Customer", R"({"deposit_paid_cny":"500"})", "depositPaidCny", none);

        // Login answer
        row("login tokens", "LoginResult", R"({"access":"a1","refresh":"r1","expires_in":3600})", "access", "a1");
        row("login missing", "LoginResult", "{}", "refresh", "");
        row("login access wrong", "LoginResult", R"({"access":1})", "access", "!access");
        row("login expires text", "LoginResult", R"({"access":"a","expires_in":"3600"})", "access", "!expires_in");
        row("login expires real", "LoginResult", R"({"access":"a","expires_in":3600.5})", "access", "!expires_in");
        row("login customer bad", "LoginResult", R"({"access":"a","customer":{"id":"x"}})", "access", "!id");
        row("login customer text", "LoginResult", R"({"access":"a","customer":"x"})", "access", "a");

        // Quota
        row("quota defaults", "Quota", "{}", "quotaTotalMb", "0");
        row("quota real", "Quota", R"({"used_mb":1.5})", "usedMb", "1.5");
        row("quota remaining", "Quota", R"({"quota_remaining_mb":2048})", "quotaRemainingMb", "2048");
        row("quota total text", "Quota", R"({"quota_total_mb":"1"})", "quotaTotalMb", "!quota_total_mb");
        row("quota null", "Quota", R"({"used_mb":null})", "usedMb", "0");
        row("quota device true", "Quota", R"({"has_device":true})", "hasDevice", "true");
        row("quota device text", "Quota", R"({"has_device":"true"})", "hasDevice", "false");
        row("quota device one", "Quota", R"({"has_device":1})", "hasDevice", "false");

        // Quota history
        row("history empty", "QuotaHistory", "{}", "series", "");
        row("history null", "QuotaHistory", R"({"series":null})", "series", "");
        row("history order", "QuotaHistory", R"({"days":30,"series":[{"day":"2024-01-01","used_mb":3},{"day":"2024-01-02","used_mb":0.5}]})", "series", "2024-01-01=3,2024-01-02=0.5");
        row("history day defaults", "QuotaHistory", R"({"series":[{}]})", "series", "=0");
        row("history day any", "QuotaHistory", R"({"series":[{"day":20240101}]})", "series", "20240101=0");
        row("history series text", "QuotaHistory", R"({"series":"x"})", "series", "!series");
        row("history element text", "QuotaHistory", R"({"series":[{"day":"d"},"x"]})", "series", "!series");
        row("history used text", "QuotaHistory", R"({"series":[{"used_mb":"3"}]})", "series", "!used_mb");
        row("history days text", "QuotaHistory", R"({"days":"30"})", "series", "!days");
        row("history days real", "QuotaHistory", R"({"days":30.5})", "series", "");

        // Wallet
        row("wallet without balance", "Wallet", "{}", "balance", "!balance");
        row("wallet balance", "Wallet", R"({"balance":12.5})", "balance", "12.50");
        row("wallet balance whole real", "Wallet", R"({"balance":300.0})", "balance", "300");
        row("wallet balance text", "Wallet", R"({"balance":"12"})", "balance", "!balance");
        row("wallet balance beyond any amount", "Wallet", R"({"balance":1e300})", "balance", "!balance");
        row("wallet objects only", "Wallet", R"({"balance":0,"transactions":[1,{"a":1},"x",{"b":2}]})", "transactions", R"({"a":1},{"b":2})");
        row("wallet txns text", "Wallet", R"({"balance":0,"transactions":"x"})", "transactions", "!transactions");
        row("wallet billing object", "Wallet", R"({"balance":0,"billing_current":{}})", "billingCurrent", "true");
        row("wallet billing text", "Wallet", R"({"balance":0,"billing_current":"x"})", "billingCurrent", "false");
        row("wallet cycle end", "Wallet", R"({"balance":0,"billing_current":{"cycle_end":"2024-02-01"}})", "cycleEnd", "2024-02-01");
        row("wallet cycle end empty", "Wallet", R"({"balance":0,"billing_current":{"cycle_end":""}})", "cycleEnd", "");
        row("wallet cycle end number", "Wallet", R"({"balance":0,"billing_current":{"cycle_end":20240201}})", "cycleEnd", none);
        row("wallet paid 0", "Wallet", R"({"balance":0,"billing_current":{"paid":0}})", "unpaid", "true");
        row("wallet paid 0.0", "Wallet", R"({"balance":0,"billing_current":{"paid":0.0}})", "unpaid", "true");
        row("wallet paid false", "Wallet", R"({"balance":0,"billing_current":{"paid":false}})", "unpaid", "true");
        row("wallet paid 1", "Wallet", R"({"balance":0,"billing_current":{"paid":1}})", "unpaid", "false");
        row("wallet paid true", "Wallet", R"({"balance":0,"billing_current":{"paid":true}})", "unpaid", "false");
        row("wallet paid the text 0", "Wallet", R"({"balance":0,"billing_current":{"paid":"0"}})", "unpaid", "false");
        row("wallet paid absent", "Wallet", R"({"balance":0,"billing_current":{}})", "unpaid", "false");
        row("wallet cycle amount", "Wallet", R"({"balance":0,"billing_current":{"amount":599}})", "amount", "599");
        row("wallet cycle amount text", "Wallet", R"({"balance":0,"billing_current":{"amount":"299.5"}})", "amount", "299.50");
        row("wallet cycle amount garbage", "Wallet", R"({"balance":0,"billing_current":{"amount":"abc"}})", "amount", "0");
        row("wallet cycle amount absent", "Wallet", R"({"balance":0,"billing_current":{}})", "amount", "0");

        // Auto-renew: a boolean as it is, anything else whether it is the number 1.
        row("renew true", "AutoRenew", R"({"auto_renew":true})", "on", "true");
        row("renew false", "AutoRenew", R"({"auto_renew":false})", "on", "false");
        row("renew 1", "AutoRenew", R"({"auto_renew":1})", "on", "true");
        row("renew 1.0", "AutoRenew", R"({"auto_renew":1.0})", "on", "true");
        row("renew 2", "AutoRenew", R"({"auto_renew":2})", "on", "false");
        row("renew text 1", "AutoRenew", R"({"auto_renew":"1"})", "on", "false");
        row("renew absent", "AutoRenew", "{}", "on", "false");
        row("renew no object", "AutoRenew", "[true]", "on", "false");

        // Transaction view
        row("txn negative", "TxnView", R"({"amount":-12.5})", "amountText", "-¥12.50");
        row("txn negative credit", "TxnView", R"({"amount":-12.5})", "isCredit", "false");
        row("txn whole", "TxnView", R"({"amount":30})", "amountText", "+¥30");
        row("txn whole real", "TxnView", R"({"amount":30.0})", "amountText", "+¥30");
        row("txn zero", "TxnView", R"({"amount":0})", "amountText", "+¥0");
        row("txn zero credit", "TxnView", R"({"amount":0})", "isCredit", "true");
        row("txn missing amount", "TxnView", "{}", "amountText", "+¥0");
        row("txn cents", "TxnView", R"({"amount":0.1})", "amountText", "+¥0.10");
        row("txn beyond any amount", "TxnView", R"({"amount":-9223372036854775808})", "amountText", "!amount");
        row("txn real rounded to the cent", "TxnView", R"({"amount":1.005})", "amountText", "+¥1.01");
        row("txn amount text", "TxnView", R"({"amount":"3"})", "amountText", "!amount");
        row("txn topup", "TxnView", R"({"type":"topup"})", "typeLabel", "充值");
        row("txn order_pay", "TxnView", R"({"type":"order_pay"})", "typeLabel", "订单支付");
        row("txn auto_deduct", "TxnView", R"({"type":"auto_deduct"})", "typeLabel", "余额续费");
        row("txn refund", "TxnView", R"({"type":"refund"})", "typeLabel", "退款");
        row("txn unknown type", "TxnView", R"({"type":"cashback"})", "typeLabel", "cashback");
        row("txn empty type", "TxnView", R"({"type":""})", "typeLabel", "交易");
        row("txn missing type", "TxnView", "{}", "typeLabel", "交易");
        row("txn description", "TxnView", R"({"description":"月费"})", "description", "月费");
        row("txn description missing", "TxnView", "{}", "description", "");
        row("txn created full", "TxnView", R"({"created_at":"2024-03-05T10:11:12+08:00"})", "createdAt", "2024-03-05");
        row("txn created short", "TxnView", R"({"created_at":"2024-3-5"})", "createdAt", "2024-3-5");
        row("txn created number", "TxnView", R"({"created_at":1709600000})", "createdAt", "1709600000");

        // Orders
        row("order fields", "OrderCard", R"({"order_no":"A1","plan_name":"旗舰版","term_label":"月付"})", "orderNo", "A1");
        row("order missing", "OrderCard", "{}", "planName", "");
        row("order no number", "OrderCard", R"({"order_no":5})", "orderNo", "!order_no");
        row("order pending", "OrderCard", R"({"status":"pending"})", "statusLabel", "待付款");
        row("order paid", "OrderCard", R"({"status":"paid"})", "statusLabel", "已付款");
        row("order shipped", "OrderCard", R"({"status":"shipped"})", "statusLabel", "已发货");
        row("order received", "OrderCard", R"({"status":"received"})", "statusLabel", "已收货");
        row("order activated", "OrderCard", R"({"status":"activated"})", "statusLabel", "已激活");
        row("order cancelled", "OrderCard", R"({"status":"cancelled"})", "statusLabel", "cancelled");
        row("order lite", "OrderCard", R"({"tier":"lite"})", "isHardwareTier", "true");
        row("order pro", "OrderCard", R"({"tier":"pro"})", "isHardwareTier", "true");
        row("order app_std", "OrderCard", R"({"tier":"app_std"})", "isHardwareTier", "false");
        row("order tier known", "OrderCard", R"({"tier":"app_std"})", "tierKnown", "true");
        row("order tier unknown", "OrderCard", R"({"tier":null})", "tierKnown", "false");

        // Order detail: lenient, every value in its text form, amounts also as what they read as.
        row("detail empty", "OrderDetail", "{}", "orderNo", "");
        row("detail no object", "OrderDetail", "[1]", "totalDue", "<none>|<none>");
        row("detail order number", "OrderDetail", R"({"order":{"order_no":9,"status":"paid"}})", "orderNo", "9");
        row("detail order status", "OrderDetail", R"({"order":{"status":"paid"}})", "status", "paid");
        row("detail order created", "OrderDetail", R"({"order":{"created_at":"2026-12-01 10:00"}})", "createdAt", "2026-12-01 10:00");
        row("detail order of the wrong kind", "OrderDetail", R"({"order":[{"order_no":"A"}]})", "orderNo", "");
        row("detail plan label", "OrderDetail", R"({"summary":{"plan_label":"Valdor","term_label":null}})", "planLabel", "Valdor");
        row("detail term label null", "OrderDetail", R"({"summary":{"term_label":null}})", "termLabel", "");
        row("detail summary of the wrong kind", "OrderDetail", R"({"summary":"x"})", "totalDue", "<none>|<none>");
        row("detail total integer", "OrderDetail", R"({"summary":{"total_due":299}})", "totalDue", "299|299");
        row("detail total real", "OrderDetail", R"({"summary":{"total_due":312.5}})", "totalDue", "312.5|312.50");
        row("detail total text", "OrderDetail", R"({"summary":{"total_due":"12.5"}})", "totalDue", "12.5|12.50");
        row("detail total zero", "OrderDetail", R"({"summary":{"total_due":0}})", "totalDue", "0|0");
        row("detail total garbage", "OrderDetail", R"({"summary":{"total_due":"n/a"}})", "totalDue", "n/a|<none>");
        row("detail total bool", "OrderDetail", R"({"summary":{"total_due":true}})", "totalDue", "true|<none>");
        row("detail total null", "OrderDetail", R"({"summary":{"total_due":null}})", "totalDue", "<none>|<none>");
        row("detail deposits", "OrderDetail", R"({"summary":{"svc_dep":500,"dev_dep":"800.5"}})", "devDep", "800.5|800.50");
        row("detail service deposit", "OrderDetail", R"({"summary":{"svc_dep":500}})", "svcDep", "500|500");
        row("detail items", "OrderDetail", R"({"items":[{"tier":"lite","term":"monthly","cycle_cny":399},"text",{"tier":7}]})",
            "items", "lite/monthly/399|399,//<none>|<none>,7//<none>|<none>");
        row("detail items of the wrong kind", "OrderDetail", R"({"items":{"tier":"lite"}})", "items", "");
        row("detail declared", "OrderDetail", R"({"pay_declared":true})", "payDeclared", "true");
        row("detail declared text", "OrderDetail", R"({"pay_declared":"true"})", "payDeclared", "false");
        row("detail declared one", "OrderDetail", R"({"pay_declared":1})", "payDeclared", "false");
        row("detail shipping", "OrderDetail", R"({"shipping":{"name":"王工","phone":139,"address":"深圳"}})", "shipping", "王工/139/深圳");
        row("detail shipping nulls", "OrderDetail", R"({"shipping":{"name":null}})", "shipping", "//");
        row("detail shipping empty", "OrderDetail", R"({"shipping":{}})", "shipping", none);
        row("detail shipping text", "OrderDetail", R"({"shipping":"深圳"})", "shipping", none);

        // Notifications: the id in its text form, other texts only when they are strings; unread
        // exactly when is_read is the number 0 or false; the unread count cut to an integer.
        row("notif unread real", "Notifications", R"({"unread":2.9})", "unread", "2");
        row("notif unread text", "Notifications", R"({"unread":"3"})", "unread", "0");
        row("notif unread absent", "Notifications", "{}", "unread", "0");
        row("notif unread no object", "Notifications", "[1]", "unread", "0");
        row("notif items", "Notifications", R"({"items":[{"id":7,"kind":"quota_low","title":"流量提醒","is_read":false,"at":"x"},"not an object",)"
                                           R"({"id":"n-8","kind":"ip_changed","body":"换了","is_read":1}]})",
            "items", "7|quota_low|流量提醒||true|x,n-8|ip_changed||换了|false|");
        row("notif title number", "Notifications", R"({"items":[{"id":1,"title":5}]})", "items", "1||||false|");
        row("notif no items", "Notifications", R"({"unread":0})", "items", "");
        row("notif items text", "Notifications", R"({"items":"x"})", "items", "");
        row("unread 0", "IsUnread", R"({"is_read":0})", "unread", "true");
        row("unread false", "IsUnread", R"({"is_read":false})", "unread", "true");
        row("unread 1", "IsUnread", R"({"is_read":1})", "unread", "false");
        row("unread true", "IsUnread", R"({"is_read":true})", "unread", "false");
        row("unread text 0", "IsUnread", R"({"is_read":"0"})", "unread", "false");
        row("unread missing", "IsUnread", "{}", "unread", "false");

        // App devices: counts and flags read leniently, elements that are no object skipped.
        row("devices counts", "AppDevices", R"({"used":"2","limit":5.0})", "used", "2");
        row("devices limit real", "AppDevices", R"({"used":"2","limit":5.9})", "limit", "5");
        row("devices counts absent", "AppDevices", "{}", "limit", "0");
        row("devices list", "AppDevices", R"({"devices":[{"id":1,"device_tail":"aaaaaa","platform":"Windows 11","last_seen":" 2026-02-01 10:00 ","active":false},)"
                                         R"("skipped",{"id":"x","device_tail":"cccccc","active":true},{"id":"4","active":"true"},{"active":1}]})",
            "devices", "1|aaaaaa|Windows 11|2026-02-01 10:00|false,0|cccccc|||true,4||||true,0||||true");
        row("devices flag text 1", "AppDevices", R"({"devices":[{"active":"1"}]})", "devices", "0||||true");
        row("devices flag 2", "AppDevices", R"({"devices":[{"active":2}]})", "devices", "0||||false");
        row("devices list no array", "AppDevices", R"({"devices":{},"used":1})", "devices", "");

        // Security events: objects only, every value in its text form.
        row("events", "SecurityEvents", R"({"events":[{"type":"login","title":"账号登录","detail":"Windows 客户端","at":"2026-03-01T10:00:00"},42,)"
                                        R"({"type":"swapped","title":7}]})",
            "events", "login|账号登录|Windows 客户端|2026-03-01T10:00:00,swapped|7||");
        row("events absent", "SecurityEvents", "{}", "events", "");
        row("events no list", "SecurityEvents", R"({"events":"x"})", "events", "");

        // Verification
        row("kyc defaults", "KycStatus", "{}", "kycState", "none");
        row("kyc default label", "KycStatus", "{}", "stateLabel", "未提交");
        row("kyc pending", "KycStatus", R"({"kyc_state":"pending"})", "stateLabel", "审核中");
        row("kyc approved", "KycStatus", R"({"kyc_state":"approved"})", "stateLabel", "已通过");
        row("kyc rejected", "KycStatus", R"({"kyc_state":"rejected"})", "stateLabel", "已驳回");
        row("kyc unknown", "KycStatus", R"({"kyc_state":"expired"})", "stateLabel", "expired");
        row("kyc files", "KycStatus", R"({"files_count":2})", "filesCount", "2");
        row("kyc files text", "KycStatus", R"({"files_count":"2"})", "filesCount", "!files_count");
        row("kyc files real", "KycStatus", R"({"files_count":2.0})", "filesCount", "!files_count");
        row("kyc path wrong", "KycStatus", R"({"kyc_path":1})", "kycState", "!kyc_path");
        row("kyc submitted wrong", "KycStatus", R"({"kyc_submitted_at":1})", "kycState", "!kyc_submitted_at");
        row("kyc reviewed null", "KycStatus", R"({"kyc_reviewed_at":null})", "kycState", "none");

        // Device: assigned_at is seconds up to 1e11 inclusive, milliseconds above; local time.
        row("device seconds", "DeviceInfo", R"({"assigned_at":1700000000})", "assignedAt", "1700000000000");
        row("device millis", "DeviceInfo", R"({"assigned_at":1700000000000})", "assignedAt", "1700000000000");
        row("device limit seconds", "DeviceInfo", R"({"assigned_at":100000000000})", "assignedAt", "100000000000000");
        row("device limit+1 millis", "DeviceInfo", R"({"assigned_at":100000000001})", "assignedAt", "100000000001");
        row("device negative seconds", "DeviceInfo", R"({"assigned_at":-86400})", "assignedAt", "-86400000");
        row("device local time zone", "DeviceInfo", R"({"assigned_at":1700000000})", "assignedSpec", QString::number(int(Qt::LocalTime)));
        row("device iso local", "DeviceInfo", R"({"assigned_at":"2024-01-02T03:04:05"})", "assignedAt", QString::number(localMs(2024, 1, 2, 3, 4, 5)));
        row("device iso trimmed", "DeviceInfo", R"({"assigned_at":" 2024-01-02T03:04:05 "})", "assignedAt", QString::number(localMs(2024, 1, 2, 3, 4, 5)));
        row("device iso utc", "DeviceInfo", R"({"assigned_at":"2024-01-02T03:04:05Z"})", "assignedAt", "1704164645000");
        row("device iso offset", "DeviceInfo", R"({"assigned_at":"2024-01-02T11:04:05+08:00"})", "assignedAt", "1704164645000");
        row("device iso time zone local", "DeviceInfo", R"({"assigned_at":"2024-01-02T03:04:05Z"})", "assignedSpec", QString::number(int(Qt::LocalTime)));
        row("device empty text", "DeviceInfo", R"({"assigned_at":""})", "assignedAt", none);
        row("device blank text", "DeviceInfo", R"({"assigned_at":"   "})", "assignedAt", none);
        row("device garbage text", "DeviceInfo", R"({"assigned_at":"yesterday"})", "assignedAt", none);
        row("device real", "DeviceInfo", R"({"assigned_at":1.7e9})", "assignedAt", none);
        row("device list", "DeviceInfo", R"({"assigned_at":[1700000000]})", "assignedAt", none);
        row("device bool", "DeviceInfo", R"({"assigned_at":true})", "assignedAt", none);
        row("device int min", "DeviceInfo", R"({"assigned_at":-9223372036854775808})", "assignedAt", none);
        row("device uint max", "DeviceInfo", R"({"assigned_at":18446744073709551615})", "assignedAt", none);
        row("device int max", "DeviceInfo", R"({"assigned_at":9223372036854775807})", "assignedAt", none);
        row("device line trimmed", "DeviceInfo", R"({"line_no":"  TV-0042 \n"})", "lineNo", "TV-0042");
        row("device line missing", "DeviceInfo", "{}", "lineNo", none);
        row("device line number", "DeviceInfo", R"({"line_no":42})", "lineNo", "!line_no");
        row("device masked", "DeviceInfo", R"({"masked_ip":"1.2.*.*","active":"x","device_id":[]})", "maskedIp", "1.2.*.*");
        row("device masked wrong", "DeviceInfo", R"({"masked_ip":1})", "maskedIp", "!masked_ip");
    }

    void conversion()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, input);
        QFETCH(QString, field);
        QFETCH(QString, expected);

        const json j = json::parse(input.constData());
        const auto convert = models().at(model);
        if (expected.startsWith(QLatin1Char('!'))) {
            try {
                convert(j);
                QFAIL("conversion did not fail");
            } catch (const ModelError &e) {
                QCOMPARE(QString::fromStdString(e.key()), expected.mid(1));
                QVERIFY2(QString::fromUtf8(e.what()).contains(expected.mid(1)), e.what());
            }
            return;
        }
        const Fields fields = convert(j);
        QVERIFY2(fields.count(field), qPrintable(field));
        QCOMPARE(fields.at(field), expected);
    }

    // A payload that is not an object cannot be any record (the exit verification reads it as a
    // mismatch; the lenient readers as nothing: no order detail, auto-renew off, empty lists).
    void nonObject_data()
    {
        QTest::addColumn<QString>("model");
        static const QStringList lenient{"VerifyEgressAnswer", "OrderDetail", "AutoRenew", "Notifications", "IsUnread",
                                         "AppDevices", "SecurityEvents"};
        for (const auto &[name, _] : models())
            if (!lenient.contains(name))
                QTest::newRow(qPrintable(name)) << name;
    }
    void nonObject()
    {
        QFETCH(QString, model);
        for (const char *input : {"[]", "\"x\"", "1", "null", "true"}) {
            QVERIFY_THROWS_EXCEPTION(ModelError, models().at(model)(json::parse(input)));
        }
    }

    void quotaRatios_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("usedRatio");
        QTest::addColumn<double>("remainingRatio");
        QTest::newRow("quarter") << 1000.0 << 250.0 << 0.25 << 0.75;
        QTest::newRow("zero total") << 0.0 << 500.0 << 0.0 << 0.0;
        QTest::newRow("negative total") << -10.0 << 5.0 << 0.0 << 0.0;
        QTest::newRow("over total") << 1000.0 << 1500.0 << 1.0 << 0.0;
        QTest::newRow("negative used") << 1000.0 << -5.0 << 0.0 << 1.0;
        QTest::newRow("unused") << 1024.0 << 0.0 << 0.0 << 1.0;
    }
    void quotaRatios()
    {
        QFETCH(double, total);
        QFETCH(double, used);
        QFETCH(double, usedRatio);
        QFETCH(double, remainingRatio);
        // The remaining amount the backend sends does not enter the ratios.
        const auto q = Quota::fromJson({{"quota_total_mb", total}, {"used_mb", used}, {"quota_remaining_mb", 12345}});
        QCOMPARE(q.usedRatio(), usedRatio);
        QCOMPARE(q.remainingRatio(), remainingRatio);
    }

    void history_data()
    {
        QTest::addColumn<QList<double>>("used");
        QTest::addColumn<double>("avg");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("active");
        QTest::addColumn<double>("eta"); // for 1000 MB remaining; -1 = nothing

        QList<double> thirty;
        for (int i = 1; i <= 30; ++i)
            thirty << double(i);
        // Days 24..30 average to 27.
        QTest::newRow("30 days") << thirty << 27.0 << 30.0 << 30 << 1000.0 / 27.0;
        QTest::newRow("exactly 7") << QList<double>{1, 2, 3, 4, 5, 6, 7} << 4.0 << 7.0 << 7 << 250.0;
        QTest::newRow("fewer than 7") << QList<double>{0, 10} << 5.0 << 10.0 << 1 << 200.0;
        QTest::newRow("empty") << QList<double>{} << 0.0 << 0.0 << 0 << -1.0;
        QTest::newRow("last 7 idle") << QList<double>{50, 0, 0, 0, 0, 0, 0, 0} << 0.0 << 50.0 << 1 << -1.0;
        QTest::newRow("idle days count") << QList<double>{0, 0, 0, 0, 0, 0, 70} << 10.0 << 70.0 << 1 << 100.0;
    }
    void history()
    {
        QFETCH(QList<double>, used);
        QFETCH(double, avg);
        QFETCH(double, max);
        QFETCH(int, active);
        QFETCH(double, eta);
        json series = json::array();
        for (double u : used)
            series.push_back({{"day", "d"}, {"used_mb", u}});
        const auto h = QuotaHistory::fromJson({{"series", series}});
        QCOMPARE(h.recentDailyAvg(), avg);
        QCOMPARE(h.maxUsedMb(), max);
        QCOMPARE(h.activeDays(), active);
        const auto e = h.etaDays(1000);
        QCOMPARE(e.has_value(), eta >= 0);
        if (e)
            QCOMPARE(*e, eta);
    }

    void planNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hardware");
        QTest::newRow("app_std") << "app_std" << "标准版" << false;
        QTest::newRow("lite") << "lite" << "标准版" << true;
        QTest::newRow("app_flagship") << "app_flagship" << "旗舰版" << false;
        QTest::newRow("pro") << "pro" << "旗舰版" << true;
        QTest::newRow("unknown") << "enterprise" << QString() << false;
        QTest::newRow("empty") << "" << QString() << false;
    }
    void planNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, hardware);
        QCOMPARE(planDisplayName(code).value_or(QString()), name);
        QCOMPARE(planDisplayName(code).has_value(), !name.isEmpty());
        QCOMPARE(isHardwarePlan(code), hardware);
    }
};

QTEST_GUILESS_MAIN(TestModels)
#include "test_models.moc"
