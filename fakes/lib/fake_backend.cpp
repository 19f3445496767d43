/*
 * Answers the app's HTTP API from memory, so tests can run the client against a backend whose
 * state and failures they control. A request enters at handle(), which decodes the body, looks up
 * a planned fault, calls route() and logs the outcome. route() serves the endpoints that need no
 * sign-in and checks the bearer token before routeAuthed() serves the rest. Accounts, orders,
 * tokens and the update package live in Impl, which the endpoints share with the setters that
 * tests call directly. The constructor can fill it with demo customers; nothing is kept between
 * runs.
 */
#include "fake_backend.h"
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

namespace tavro::fakes {

using json = nlohmann::json;

namespace {

// Local time without a zone. A negative offset dates an entry back: -86400 * 40 is forty days ago.
QString nowIso(qint64 offsetSecs = 0) {
    return QDateTime::currentDateTime().addSecs(offsetSecs).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The generator fills whole 32-bit words, so bytes must be a multiple of 4. The text is twice as
// long: 16 bytes give 32 hex digits.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

// Lays 32 hex digits out as 8-4-4-4-12. The digits at positions 12 and 16 are skipped and replaced
// by the fixed "4" (version) and "a" (variant), which makes it a well-formed version 4 UUID.
QString randomUuid() {
    const QString h = randomHex(16);
    return h.left(8) + u'-' + h.mid(8, 4) + QStringLiteral("-4") + h.mid(13, 3) + QStringLiteral("-a") + h.mid(17, 3) +
           u'-' + h.mid(20, 12);
}

// The result depends on salt and password alone, so login and password change recompute it and
// compare. Creation and check must therefore use the same salt and the same number of rounds.
QByteArray hashPassword(const QByteArray &salt, const QString &password) {
    QByteArray h = salt + password.toUtf8();
    for (int i = 0; i < 1000; ++i)
        h = QCryptographicHash::hash(salt + h, QCryptographicHash::Sha256);
    return h;
}

// Keeps the first two of four parts, so a.b.c.d becomes a.b.*.*. Text that does not split into
// four parts, the empty string included, comes back unchanged.
QString maskIp(const QString &ip) {
    const QStringList parts = ip.split(u'.');
    if (parts.size() != 4)
        return ip;
    return parts[0] + u'.' + parts[1] + QStringLiteral(".*.*");
}

std::string s(const QString &v) { return v.toStdString(); }

QByteArray dump(const json &j) { return QByteArray::fromStdString(j.dump()); }

HttpResponse jsonAnswer(int status, const json &body) {
    HttpResponse r;
    r.status = status;
    r.body = dump(body);
    return r;
}

// A null data argument leaves the "data" key out altogether, while json::object() sends an empty
// one. Endpoints with nothing to report use one or the other, so the client has to cope with both.
HttpResponse ok(const json &data = nullptr, const QString &msg = {}) {
    json body{{"ok", true}, {"msg", s(msg)}};
    if (!data.is_null())
        body["data"] = data;
    return jsonAnswer(200, body);
}

// Failures share one shape: ok false, a message to show and a code, without "data".
HttpResponse fail(int status, const char *code, const QString &msg) {
    return jsonAnswer(status, json{{"ok", false}, {"msg", s(msg)}, {"code", code}});
}

// The keys are also the list of packs on sale, and quota_pack reads the size from the key itself.
// A new key must therefore be a number of gigabytes followed by one letter.
const QMap<QString, double> &packPrices() {
    static const QMap<QString, double> m{{"100g", 58}, {"300g", 165}, {"500g", 261}};
    return m;
}

// "lite" and "pro" are the hardware tiers: a dedicated device is shipped, against a device deposit.
bool isHardwarePlan(const QString &plan) { return plan == QLatin1String("lite") || plan == QLatin1String("pro"); }
bool isLargePlan(const QString &plan) { return plan == QLatin1String("app_flagship") || plan == QLatin1String("pro"); }
// A name that matches no plan falls through to 299, so plan names have to be checked before they
// get here, as new_order does.
double monthlyPrice(const QString &plan) {
    if (isHardwarePlan(plan))
        return plan == QLatin1String("pro") ? 799 : 399;
    return plan == QLatin1String("app_flagship") ? 599 : 299;
}
double deviceDeposit(const QString &plan) {
    if (!isHardwarePlan(plan))
        return 0;
    return plan == QLatin1String("pro") ? 1500 : 800;
}
// In megabytes: 300 * 1024 = 307200 for the large plans and 102400 for the others.
double planQuotaMb(const QString &plan) { return (isLargePlan(plan) ? 300 : 100) * 1024.0; }
int planSeats(const QString &plan) { return isLargePlan(plan) ? 30 : 5; }
QString planLabel(const QString &plan) {
    if (isHardwarePlan(plan))
        return plan == QLatin1String("pro") ? QStringLiteral("Valdor 专用设备 旗舰版") : QStringLiteral("Valdor 专用设备 标准版");
    return plan == QLatin1String("app_flagship") ? QStringLiteral("Valdor App 旗舰版") : QStringLiteral("Valdor App 标准版");
}
// Amounts as a backend writes them: whole yuan as integers, anything else with its cents.
json money(double yuan) {
    // 299.0 is written as 299 and 12.5 stays 12.5. The upper bound keeps the conversion to a
    // 64-bit integer within range and exact.
    if (yuan == std::floor(yuan) && std::abs(yuan) < 1e15)
        return json(qint64(yuan));
    return json(yuan);
}
QString termLabel(const QString &term) {
    if (term == QLatin1String("quarterly")) return QStringLiteral("季付");
    if (term == QLatin1String("annual")) return QStringLiteral("年付");
    return QStringLiteral("月付");
}
// Longer terms are discounted and rounded to whole yuan: at 299 a month a quarter is 299 * 3 *
// 0.95 = 852.15, so 852, and a year is 299 * 12 * 0.9 = 3229.2, so 3229. Any other term costs one
// month.
double termCost(const QString &plan, const QString &term) {
    const double m = monthlyPrice(plan);
    if (term == QLatin1String("quarterly")) return std::round(m * 3 * 0.95);
    if (term == QLatin1String("annual")) return std::round(m * 12 * 0.9);
    return m;
}
// Uses the same fallback as termCost() and termLabel(): an unknown term counts as monthly. The
// three have to stay in step when a term is added.
int termDays(const QString &term) {
    if (term == QLatin1String("quarterly")) return 90;
    if (term == QLatin1String("annual")) return 365;
    return 30;
}
// Charged on top of the plan until the account has paid a deposit; newOrder() decides that.
constexpr double kServiceDeposit = 500;

// "scan.PDF" gives "pdf". A name without a dot gives an empty string, which the upload endpoint
// refuses as an unsupported type.
QString fileExt(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Walks the body from one delimiter to the next. If the headers of a part do not end or no further
// delimiter follows, the walk stops and the parts found so far are returned; without a boundary
// the list is empty.
QList<LoggedRequest::Part> parseMultipart(const QByteArray &contentType, const QByteArray &body) {
    QList<LoggedRequest::Part> parts;
    const qsizetype b = contentType.indexOf("boundary=");
    if (b < 0)
        return parts;
    // Takes the text after "boundary=" (9 characters) up to the next parameter. The value may be
    // quoted, but the quotes are not part of the delimiter in the body.
    QByteArray boundary = contentType.mid(b + 9).split(';').first().trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delim = "--" + boundary;
    qsizetype pos = body.indexOf(delim);
    while (pos >= 0) {
        pos += delim.size();
        // Two dashes straight after a delimiter mark the closing one, so no part follows.
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF
        // A blank line separates the headers of a part from its data; the 4 added below skips
        // those two line ends.
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter, not to the data. Searching
        // for both together keeps it out of the part, so an uploaded file keeps its exact size.
        const qsizetype next = body.indexOf("\r\n" + delim, headEnd + 4);
        if (next < 0)
            break;
        LoggedRequest::Part part;
        for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-type:"))
                part.contentType = l.mid(13).trimmed();
            if (l.toLower().startsWith("content-disposition:")) {
                for (QByteArray attr : l.mid(20).split(';')) {
                    attr = attr.trimmed();
                    // eq is the index of the equals sign within the attribute: 4 for "name=", 8
                    // for "filename=".
                    auto value = [&](qsizetype eq) {
                        QByteArray v = attr.mid(eq + 1);
                        if (v.startsWith('"') && v.endsWith('"'))
                            v = v.mid(1, v.size() - 2);
                        return v;
                    };
                    if (attr.startsWith("name="))
                        part.name = value(4);
                    else if (attr.startsWith("filename="))
                        part.fileName = QString::fromUtf8(value(8));
                }
            }
        }
        part.data = body.mid(headEnd + 4, next - (headEnd + 4));
        parts.append(part);
        // Skips only the line break, so that pos stands on the delimiter again, as the top of the
        // loop expects.
        pos = next + 2;
    }
    return parts;
}

} // namespace

// ---- LoggedRequest ---------------------------------------------------------------------------

QByteArray LoggedRequest::header(const QByteArray &name) const {
    // Only the name asked for is lowered here; the stored names have to be in lower case already
    // to be found. The first match wins.
    const QByteArray lower = name.toLower();
    for (const auto &[k, v] : headers)
        if (k == lower)
            return v;
    return {};
}
bool LoggedRequest::hasHeader(const QByteArray &name) const {
    const QByteArray lower = name.toLower();
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return h.first == lower; });
}
// Tells a field that was sent empty from one that was not sent; formValue() returns an empty
// string for both. Registration depends on the difference for contact_account.
bool LoggedRequest::hasForm(const QString &key) const {
    return std::any_of(form.begin(), form.end(), [&](const auto &p) { return p.first == key; });
}
// With a repeated key the first value counts. A missing key gives an empty string, so the
// endpoints treat missing and empty alike unless they ask hasForm().
QString LoggedRequest::formValue(const QString &key) const {
    for (const auto &[k, v] : form)
        if (k == key)
            return v;
    return {};
}
QString LoggedRequest::queryValue(const QString &key) const {
    for (const auto &[k, v] : query)
        if (k == key)
            return v;
    return {};
}
// Keeps the order in which the fields were sent, and repeats, so a test can check exactly what the
// client sent.
QStringList LoggedRequest::formKeys() const {
    QStringList keys;
    for (const auto &p : form)
        keys << p.first;
    return keys;
}

// ---- Fault -----------------------------------------------------------------------------------

Fault Fault::withStatus(int status) {
    // Leaves the body unset, so the application still handles the request and its own body goes
    // out under the changed status.
    Fault f;
    f.status = status;
    return f;
}
// Stands for an error page from a proxy in front of the backend: HTML where the client expects
// JSON. The page text says 502 whatever status is passed.
Fault Fault::html(int status) {
    Fault f;
    f.status = status;
    f.body = QByteArrayLiteral("<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
                               "<body><center><h1>502 Bad Gateway</h1></center><hr><center>nginx</center></body></html>");
    f.contentType = "text/html";
    return f;
}
// The text breaks off inside the data object, so a JSON parser has to reject it even though the
// status and content type look fine.
Fault Fault::malformedJson(int status) {
    return rawBody(QByteArrayLiteral("{\"ok\":true,\"msg\":\"\",\"data\":{\"quota_total_mb\":102"), "application/json", status);
}
// Valid JSON, but with an array at the top where the client expects an object, so it gets past a
// parser and tests the check after it.
Fault Fault::jsonArray(int status) {
    return rawBody(QByteArrayLiteral("[{\"ok\":true}]"), "application/json", status);
}
Fault Fault::rawBody(QByteArray body, QByteArray contentType, int status) {
    Fault f;
    f.status = status;
    f.body = std::move(body);
    f.contentType = std::move(contentType);
    return f;
}
// Sets nothing but the delay; the application's answer goes out otherwise unchanged.
Fault Fault::delayed(int ms) {
    Fault f;
    f.delayMs = ms;
    return f;
}
// handle() does not call route() for this action, so the request changes no account or order.
Fault Fault::dropped() {
    Fault f;
    f.action = HttpResponse::Action::drop;
    return f;
}
// As with dropped(), the request is not carried out; the two differ in the action handed to the
// HTTP server.
Fault Fault::hung() {
    Fault f;
    f.action = HttpResponse::Action::hang;
    return f;
}
// Unlike dropped() and hung(), this lets route() run first. A payment hit by it has been booked
// although the client cannot read the whole answer.
Fault Fault::truncated() {
    Fault f;
    f.action = HttpResponse::Action::truncate;
    return f;
}

// The body is set, though empty, so it replaces the application's answer. Leaving it unset would
// send that answer along with the Location header.
Fault Fault::redirect(int status, QByteArray location) {
    Fault f;
    f.status = status;
    f.body = QByteArray();
    f.headers.append({"Location", std::move(location)});
    return f;
}

// ---- state -----------------------------------------------------------------------------------

struct Device {
    // The number by which a customer removes a device; deviceId is the identifier the client
    // itself sends.
    qint64 id = 0;
    QString deviceId;
    QString platform = QStringLiteral("Windows 11");
    QString exitIp;
    QDateTime lastSeen;
    // Clearing this frees the seat but keeps the entry, so a device that comes back is found again
    // by its deviceId and keeps its number.
    bool active = true;
};

// Costs are worked out once, when the order is made, and kept. A deposit paid later does not
// change what an existing order still asks for.
struct Order {
    QString orderNo;
    qint64 ownerId = 0;
    QString plan;
    QString term;
    QString status; // pending, paid, shipped, received, activated, cancelled
    QString createdAt;
    double cycleCost = 0;
    double svcDeposit = 0;
    double devDeposit = 0;
    // Where a hardware order's device goes, as given with its payment.
    QString shipName, shipPhone, shipAddress;
    // A first "lite" monthly order comes to 399 + 500 + 800 = 1699.
    double totalDue() const { return cycleCost + svcDeposit + devDeposit; }
    QString tier() const { return plan; }
};

// Holds everything the endpoints know about one customer except the orders, which sit in Impl and
// point back here by ownerId.
struct Account {
    qint64 id = 0;
    QString name, phone, contactType, contactAccount;
    QByteArray salt, passwordHash;
    QString status = QStringLiteral("active");
    QString plan, intendedPlan;
    // Any amount above zero means that new orders no longer include the service deposit.
    double depositPaid = 0;
    double balance = 0;
    json transactions = json::array();
    json billingCurrent; // null when no cycle
    double quotaTotalMb = 0, usedMb = 0;
    std::vector<std::pair<QString, double>> history; // oldest first, 30 days
    bool autoRenew = false;
    QString kycState = QStringLiteral("none");
    int kycFiles = 0;
    // Running total of uploaded bytes, checked against the overall limit before another file is
    // accepted.
    qint64 kycBytes = 0;
    QString kycSubmittedAt;
    // Null until an application is submitted; then the request body as it was sent, so tests can
    // compare it.
    json kycApplication;
    // The customer's dedicated line.
    bool hasLine = false;
    QString lineNo;
    QString lineExitIp;
    // The line's exit before it moved: a device registering records it, and its next profile
    // fetch catches up with the line (the demo's mismatching exit).
    QString staleExitIp;
    // Set to the current time when a line is assigned, so the demo data dates it back afterwards.
    qint64 assignedAt = 0; // seconds
    QString uuid = randomUuid();
    // Zero means that no plan has set it yet; the first startPlan() does.
    int seatLimit = 0;
    std::vector<Device> devices;
    json notifications = json::array();
    json securityLog = json::array(); // newest first
    QStringList tickets;
    // Requests only: recording one here does not change the balance.
    QList<json> topups;
};

// The expiry is in milliseconds since the epoch, so setting it to 0 makes the token expired at
// once.
struct AccessToken {
    qint64 accountId;
    qint64 expiresAtMs;
};

struct FakeBackend::Impl {
    std::deque<Account> accounts; // deque: references stay valid as accounts are added
    // A deque for the same reason: newOrder() hands out references that must survive later
    // additions.
    std::deque<Order> orders;
    QMap<QString, AccessToken> access;
    QMap<QString, qint64> refresh;       // usable refresh tokens -> account
    QSet<QString> usedRefresh;           // rotated away (single use)
    qint64 nextAccountId = 1001;
    qint64 nextDeviceId = 1;
    // Counts across all accounts, so a notification number is unique in the whole backend.
    qint64 nextNotifId = 1;
    int orderSeq = 1;
    QString profileServer = QStringLiteral("edge-la1.tavro.example");
    int profilePort = 443;
    qint64 kycSingle = 10LL * 1024 * 1024;
    qint64 kycTotal = 50LL * 1024 * 1024;
    // update
    QString latest = QStringLiteral("0.1.0");
    int latestBuild = 1;
    QByteArray package = QByteArrayLiteral("PK\x05\x06 tavro valdor placeholder package");
    QString notes;
    bool mandatory = false;

    // Returns null for an unknown phone, which callers must test. A pointer found here stays
    // usable because accounts are appended and not removed.
    Account *byPhone(const QString &phone) {
        for (auto &a : accounts)
            if (a.phone == phone)
                return &a;
        return nullptr;
    }
    Account *byId(qint64 id) {
        for (auto &a : accounts)
            if (a.id == id)
                return &a;
        return nullptr;
    }
    Order *order(const QString &no) {
        for (auto &o : orders)
            if (o.orderNo == no)
                return &o;
        return nullptr;
    }
    // Built from the current version, so the download path changes as soon as setUpdate() names
    // another one; with 0.1.0 the name ends in _0.1.0.zip.
    QString packageName() const { return QStringLiteral("TavroValdor_%1.zip").arg(latest); }

    // New entries go to the front in the order of the calls; the offset changes the printed time
    // but not the place.
    void log(Account &a, const char *type, const QString &title, const QString &detail = {}, qint64 offsetSecs = 0) {
        a.securityLog.insert(a.securityLog.begin(),
                             json{{"type", type}, {"title", s(title)}, {"detail", s(detail)}, {"at", s(nowIso(offsetSecs))}});
    }
    // is_read is the number 0 or 1 rather than a boolean, and the unread count and the read
    // endpoint rely on that.
    void notify(Account &a, const char *kind, const QString &title, const QString &body, bool read = false,
                qint64 offsetSecs = 0) {
        a.notifications.insert(a.notifications.begin(),
                               json{{"id", nextNotifId++}, {"kind", kind}, {"title", s(title)}, {"body", s(body)},
                                    {"is_read", read ? 1 : 0}, {"at", s(nowIso(offsetSecs))}});
    }
    // Writes the statement line only; the caller changes the balance itself. Charges are negative
    // and credits positive.
    void txn(Account &a, const char *type, double amount, const QString &description, qint64 offsetSecs = 0) {
        a.transactions.insert(a.transactions.begin(), json{{"type", type}, {"amount", amount},
                                                           {"description", s(description)},
                                                           {"created_at", s(nowIso(offsetSecs))}});
    }
    // Does not look for an existing account with this phone, so callers have to make sure it is
    // free, as registration does with byPhone().
    Account &create(const QString &phone, const QString &password, const QString &name) {
        Account a;
        a.id = nextAccountId++;
        a.phone = phone;
        a.name = name;
        a.contactType = QStringLiteral("wechat");
        a.salt = QByteArray::fromHex(randomHex(16).toLatin1());
        a.passwordHash = hashPassword(a.salt, password);
        // Thirty days without traffic until the line is used.
        const QDate today = QDate::currentDate();
        // Counts down from 29 days ago to today, which gives 30 entries with the oldest first.
        // quota_history depends on that order.
        for (int i = 29; i >= 0; --i)
            a.history.emplace_back(today.addDays(-i).toString(Qt::ISODate), 0.0);
        // The local account is moved into the deque before the reference is taken, so callers
        // change the stored one.
        accounts.push_back(std::move(a));
        return accounts.back();
    }
    // The line number is the account id cut to four digits and padded with zeros: 1001 gives
    // LA-1001 and 10007 would give LA-0007.
    void assignLine(Account &a, const QString &exitIp) {
        a.hasLine = true;
        a.lineNo = QStringLiteral("LA-%1").arg(a.id % 10000, 4, 10, QLatin1Char('0'));
        a.lineExitIp = exitIp;
        a.assignedAt = QDateTime::currentSecsSinceEpoch();
        log(a, "assigned", QStringLiteral("专属出口已分配"), QStringLiteral("线路 %1 · %2").arg(a.lineNo, maskIp(exitIp)));
    }
    // Starts a fresh cycle: quota and usage are replaced, not added to, so data left over or
    // bought as a pack does not carry over. Call it before setting usage or billing by hand, since
    // it overwrites both.
    void startPlan(Account &a, const QString &plan, const QString &term) {
        a.plan = plan;
        a.quotaTotalMb = planQuotaMb(plan);
        a.usedMb = 0;
        // Raises the seat limit but does not lower it: an account with 30 seats keeps them on a
        // plan with 5, while a limit of 3 becomes 5.
        if (a.seatLimit == 0 || a.seatLimit < planSeats(plan))
            a.seatLimit = planSeats(plan);
        const QDate end = QDate::currentDate().addDays(termDays(term));
        // The amount is the price of the term without deposits, and paid is 1 because a plan
        // starts once its order has been paid.
        a.billingCurrent = json{{"cycle_start", s(QDate::currentDate().toString(Qt::ISODate))},
                                {"cycle_end", s(end.toString(Qt::ISODate))},
                                {"amount", termCost(plan, term)},
                                {"paid", 1}};
    }
    // Released devices stay in the list, so its length is not the number of seats in use.
    int seatsUsed(const Account &a) const {
        return int(std::count_if(a.devices.begin(), a.devices.end(), [](const Device &d) { return d.active; }));
    }
    // Creates the order without charging anything. The number takes today's date even when
    // offsetSecs dates the order back, followed by a counter padded to four digits: the first
    // order ends in 0001.
    Order &newOrder(Account &a, const QString &plan, const QString &term, const QString &status, qint64 offsetSecs = 0) {
        Order o;
        o.orderNo = QStringLiteral("TV%1%2").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))).arg(orderSeq++, 4, 10, QLatin1Char('0'));
        o.ownerId = a.id;
        o.plan = plan;
        o.term = term;
        o.status = status;
        o.createdAt = nowIso(offsetSecs);
        o.cycleCost = termCost(plan, term);
        // Must be read before the account's deposit is recorded. Setting depositPaid first gives
        // an order without the 500, which the demo data below has to allow for.
        o.svcDeposit = a.depositPaid > 0 ? 0 : kServiceDeposit;
        o.devDeposit = deviceDeposit(plan);
        orders.push_back(o);
        return orders.back();
    }
};

// ---- construction and seeding --------------------------------------------------------------

FakeBackend::FakeBackend(bool seedDemo, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>()), m_http([this](const HttpRequest &r) { return handle(r); }) {
    // Without demo data the backend starts with no accounts, but the update manifest and the
    // profile server still have their defaults.
    if (!seedDemo)
        return;
    const QString pw = QStringLiteral("demo1234");

    // A running customer: standard plan, an assigned exit, a month of traffic.
    Account &a = d->create(QStringLiteral("13800000000"), pw, QStringLiteral("演示用户"));
    a.contactAccount = QStringLiteral("tavro_demo");
    a.intendedPlan = QStringLiteral("app_std");
    a.kycState = QStringLiteral("approved");
    a.kycFiles = 2;
    a.kycSubmittedAt = nowIso(-86400 * 40);
    d->log(a, "registered", QStringLiteral("账号注册"), {}, -86400 * 45);
    d->txn(a, "topup", 1200, QStringLiteral("微信转账充值"), -86400 * 41);
    // Ordered before depositPaid is set, so it includes the service deposit: 299 + 500 = 799.
    Order &o = d->newOrder(a, QStringLiteral("app_std"), QStringLiteral("monthly"), QStringLiteral("activated"), -86400 * 40);
    a.depositPaid = kServiceDeposit;
    d->txn(a, "order_pay", -o.totalDue(), QStringLiteral("订单 %1").arg(o.orderNo), -86400 * 40);
    d->txn(a, "auto_deduct", -299, QStringLiteral("余额续费 · 标准版月付"), -86400 * 10);
    // Matches the statement: 1200 topped up, less 799 for the order and 299 for the renewal,
    // leaves 102.
    a.balance = 1200 - o.totalDue() - 299;
    // Comes before the billing dates and the usage below, because it resets both.
    d->startPlan(a, o.plan, o.term);
    a.autoRenew = true;
    d->assignLine(a, m_exitIp);
    // assignLine() has just stamped the current time; this moves the assignment back to the day of
    // the order.
    a.assignedAt = QDateTime::currentSecsSinceEpoch() - 86400 * 40;
    // Puts the account ten days into a cycle with twenty to go, in line with the renewal entry
    // dated ten days back.
    a.billingCurrent["cycle_start"] = s(QDate::currentDate().addDays(-10).toString(Qt::ISODate));
    a.billingCurrent["cycle_end"] = s(QDate::currentDate().addDays(20).toString(Qt::ISODate));
    double used = 0;
    for (std::size_t i = 0; i < a.history.size(); ++i) {
        // A fixed formula, so the chart looks the same in every run. Days 5, 12, 19 and 26 have no
        // traffic; day 0 has 400 MB and day 1 has 400 + 119 + 0.25 = 519.25 MB.
        const double mb = (i % 7 == 5) ? 0.0 : 400.0 + double((i * 7919) % 1300) + (i % 3) * 0.25;
        a.history[i].second = mb;
        used += mb;
    }
    a.usedMb = used;
    // Most of the month's data is gone: the account screen's amber warning and a forecast.
    a.usedMb = a.quotaTotalMb * 0.85;
    Device pc;
    pc.id = d->nextDeviceId++;
    pc.deviceId = QStringLiteral("5f1d3c2a-7b8e-4c11-9a0f-3e2d1c0b9a77");
    pc.platform = QStringLiteral("Windows 11");
    pc.exitIp = m_exitIp;
    pc.lastSeen = QDateTime::currentDateTime().addSecs(-3600 * 5);
    a.devices.push_back(pc);
    d->log(a, "app_login", QStringLiteral("新设备登录"), QStringLiteral("Windows 11 · …0b9a77"), -3600 * 5);
    // A second seat in use and one given up earlier, for the devices screen.
    Device mac;
    mac.id = d->nextDeviceId++;
    mac.deviceId = QStringLiteral("9c4e2b10-1d2f-4a3b-8c5d-6e7f8a9b1c2d");
    mac.platform = QStringLiteral("macOS 14");
    mac.exitIp = m_exitIp;
    mac.lastSeen = QDateTime::currentDateTime().addSecs(-86400 * 2);
    a.devices.push_back(mac);
    Device old;
    old.id = d->nextDeviceId++;
    old.deviceId = QStringLiteral("0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9");
    old.platform = QStringLiteral("Windows 10");
    old.lastSeen = QDateTime::currentDateTime().addSecs(-86400 * 21);
    // A released device is still listed but takes no seat, so this account shows three devices and
    // uses two of its five seats.
    old.active = false;
    a.devices.push_back(old);
    d->notify(a, "billing_renewed", QStringLiteral("续费成功"), QStringLiteral("已从余额扣除 ¥299，服务顺延 30 天"), true,
              -86400 * 10);
    d->notify(a, "ip_changed", QStringLiteral("出口地址已更新"), QStringLiteral("您的专属出口已完成例行维护"), true, -86400 * 3);
    d->notify(a, "quota_low", QStringLiteral("流量提醒"), QStringLiteral("本周期流量已使用过半，可加购流量包"), false, -3600 * 2);
    d->log(a, "login", QStringLiteral("账号登录"), QStringLiteral("Windows 客户端"), -3600 * 5);

    // A new customer: no plan yet, money in the wallet to place and pay an order.
    Account &b = d->create(QStringLiteral("13800000001"), pw, QStringLiteral("新客户"));
    // Enough for a first monthly order of either software plan, at 799 or 1099 with the deposit,
    // but not for a year at 3229 + 500 = 3729.
    b.balance = 2000;
    d->txn(b, "topup", 2000, QStringLiteral("微信转账充值"), -3600);
    d->log(b, "registered", QStringLiteral("账号注册"), {}, -7200);
    d->notify(b, "welcome", QStringLiteral("欢迎使用 Tavro"), QStringLiteral("完成实名认证并下单即可开通专属海外专线"));

    // A flagship customer whose wallet and quota are nearly empty (warnings, ERR_BALANCE).
    Account &c = d->create(QStringLiteral("13800000002"), pw, QStringLiteral("余额告急"));
    c.kycState = QStringLiteral("approved");
    c.depositPaid = kServiceDeposit;
    d->startPlan(c, QStringLiteral("app_flagship"), QStringLiteral("monthly"));
    Order &oc = d->newOrder(c, QStringLiteral("app_flagship"), QStringLiteral("monthly"), QStringLiteral("activated"), -86400 * 26);
    // The deposit was already recorded above, so newOrder() left it out. Putting it back makes the
    // total 599 + 500 = 1099, the amount on the statement below.
    oc.svcDeposit = kServiceDeposit;
    d->assignLine(c, m_exitIp);
    // 97% of 307200 MB leaves a little over 9000 MB, which is one more day at the rate of the
    // history below.
    c.usedMb = c.quotaTotalMb * 0.97;
    for (std::size_t i = 0; i < c.history.size(); ++i)
        c.history[i].second = 9000 + double(i * 37 % 900);
    c.balance = 12.5;
    d->txn(c, "topup", 1200, QStringLiteral("微信转账充值"), -86400 * 27);
    d->txn(c, "order_pay", -1099, QStringLiteral("订单 %1").arg(oc.orderNo), -86400 * 26);
    d->txn(c, "refund", 11.5, QStringLiteral("线路维护补偿"), -86400 * 2);
    // Replaces the cycle that startPlan() made: it ends in four days and is marked unpaid, so the
    // low balance matters.
    c.billingCurrent = json{{"cycle_start", s(QDate::currentDate().addDays(-26).toString(Qt::ISODate))},
                            {"cycle_end", s(QDate::currentDate().addDays(4).toString(Qt::ISODate))},
                            {"amount", 599},
                            {"paid", 0}};
    d->notify(c, "billing_low", QStringLiteral("余额不足"), QStringLiteral("专线将于 4 天后到期，请及时充值"));
    d->notify(c, "quota_low", QStringLiteral("流量即将耗尽"), QStringLiteral("剩余流量不足 5%"));

    // A running customer whose line has just moved: a device's recorded exit lags behind until it
    // fetches its profile again, so the exit check finds a mismatch that a re-heal repairs.
    Account &e = d->create(QStringLiteral("13800000003"), pw, QStringLiteral("线路迁移中"));
    e.kycState = QStringLiteral("approved");
    e.depositPaid = kServiceDeposit;
    d->startPlan(e, QStringLiteral("app_std"), QStringLiteral("monthly"));
    d->newOrder(e, QStringLiteral("app_std"), QStringLiteral("monthly"), QStringLiteral("activated"), -86400 * 12);
    d->assignLine(e, m_exitIp);
    // While this is set, a device registers with the old exit and moves to the line's own on its
    // next profile fetch.
    e.staleExitIp = QStringLiteral("198.51.100.20");
    e.balance = 300;
    d->notify(e, "ip_changed", QStringLiteral("出口地址已更新"), QStringLiteral("您的专属线路正在迁移，如遇异常可使用一键线路体检"));
    // A hardware customer with an order in every status: two pending (one payable from the
    // balance, one not), paid, shipped, received (ready to activate), activated and cancelled.
    Account &h = d->create(QStringLiteral("13800000004"), pw, QStringLiteral("设备客户"));
    h.kycState = QStringLiteral("approved");
    d->log(h, "registered", QStringLiteral("账号注册"), {}, -86400 * 61);
    d->txn(h, "topup", 5000, QStringLiteral("微信转账充值"), -86400 * 61);
    struct Seed {
        const char *plan, *term, *status;
        qint64 offsetSecs;
    };
    // Listed oldest first, because order numbers are handed out in this sequence.
    const Seed seeds[] = {{"lite", "monthly", "activated", -86400 * 60}, {"pro", "quarterly", "cancelled", -86400 * 45},
                          {"lite", "annual", "received", -86400 * 20},   {"pro", "monthly", "shipped", -86400 * 9},
                          {"lite", "quarterly", "paid", -86400 * 2},     {"pro", "annual", "pending", -86400},
                          {"lite", "monthly", "pending", -3600}};
    for (const Seed &seed : seeds) {
        Order &o = d->newOrder(h, QString::fromLatin1(seed.plan), QString::fromLatin1(seed.term),
                               QString::fromLatin1(seed.status), seed.offsetSecs);
        h.depositPaid = kServiceDeposit; // the first order carried the service deposit
        if (o.status != QLatin1String("pending") && o.status != QLatin1String("cancelled")) {
            o.shipName = QStringLiteral("王工");
            o.shipPhone = QStringLiteral("13900001234");
            o.shipAddress = QStringLiteral("深圳市南山区科技园南区 8 栋 1201");
        }
    }
    d->startPlan(h, QStringLiteral("lite"), QStringLiteral("monthly"));
    d->assignLine(h, m_exitIp);
    // Covers the last pending order, 399 + 800 = 1199, but not the yearly one at 8629 + 1500 =
    // 10129.
    h.balance = 1580.5;

    m_demo = {
        {QStringLiteral("13800000000"), pw, QStringLiteral("演示用户"), QStringLiteral("standard plan, exit assigned, a month of traffic, 85% of the data used")},
        {QStringLiteral("13800000001"), pw, QStringLiteral("新客户"), QStringLiteral("no plan yet, ¥2000 in the wallet")},
        {QStringLiteral("13800000002"), pw, QStringLiteral("余额告急"), QStringLiteral("flagship, ¥12.5 balance with ¥599 due in 4 days, quota 97% used")},
        {QStringLiteral("13800000003"), pw, QStringLiteral("线路迁移中"), QStringLiteral("exit mismatch until re-healed (one-click repair)")},
        {QStringLiteral("13800000004"), pw, QStringLiteral("设备客户"),
         QStringLiteral("hardware tiers, an order in every status, ¥1580.5 balance")},
    };
}

FakeBackend::~FakeBackend() = default;

bool FakeBackend::start(quint16 port) { return m_http.listen(port); }
quint16 FakeBackend::port() const { return m_http.port(); }
QString FakeBackend::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

// Compares the whole path and returns copies in order of arrival, so the result does not change
// when further requests come in.
QList<LoggedRequest> FakeBackend::requestsTo(const QString &path) const {
    QList<LoggedRequest> out;
    for (const auto &r : m_log)
        if (r.path == path)
            out.append(r);
    return out;
}

// Also clears the hit count, so skip and times are counted from this call, even when the path had
// a fault before.
void FakeBackend::setFault(const QString &path, Fault fault) {
    m_faults.insert(path, std::move(fault));
    m_faultHits.remove(path);
}

// The tokens stay known, so requests get the "expired" answer. Refresh tokens are untouched, which
// lets a test watch the client renew its session.
void FakeBackend::expireAccessTokens() {
    for (auto &t : d->access)
        t.expiresAtMs = 0;
}

// Access tokens keep working until they expire; the session cannot be renewed after that. Use it
// together with expireAccessTokens() to force a new sign-in.
void FakeBackend::revokeRefreshTokens() {
    for (auto it = d->refresh.begin(); it != d->refresh.end(); ++it)
        d->usedRefresh.insert(it.key());
    d->refresh.clear();
}

// Adds a session without ending earlier ones, so several clients can be signed in to one account.
// An unknown phone gives two empty strings.
std::pair<QString, QString> FakeBackend::issueTokens(const QString &phone) {
    Account *a = d->byPhone(phone);
    if (!a)
        return {};
    const QString at = QStringLiteral("at_") + randomHex(24);
    const QString rt = QStringLiteral("rt_") + randomHex(24);
    d->access.insert(at, {a->id, QDateTime::currentMSecsSinceEpoch() + m_accessTtl.count()});
    d->refresh.insert(rt, a->id);
    return {at, rt};
}

bool FakeBackend::isRefreshTokenUsable(const QString &token) const { return d->refresh.contains(token); }

// Moves existing lines and recorded devices together, so exit checks keep matching. Lines assigned
// later take the new address from m_exitIp.
void FakeBackend::setExitIp(const QString &ip) {
    m_exitIp = ip;
    for (auto &a : d->accounts) {
        if (a.hasLine)
            a.lineExitIp = ip;
        for (auto &dev : a.devices)
            dev.exitIp = ip;
    }
}

// Changes the device's record but not the line, so verify_egress compares against this address
// until the record changes again.
void FakeBackend::setDeviceExitIp(const QString &deviceId, const QString &ip) {
    for (auto &a : d->accounts)
        for (auto &dev : a.devices)
            if (dev.deviceId == deviceId)
                dev.exitIp = ip;
}

QStringList FakeBackend::tickets(const QString &phone) const {
    Account *a = d->byPhone(phone);
    return a ? a->tickets : QStringList();
}

void FakeBackend::setProfileServer(const QString &host, int port) {
    d->profileServer = host;
    d->profilePort = port;
}

// A new version also renames the download. The manifest's hash needs no update here because it is
// computed from the current package on each request.
void FakeBackend::setUpdate(const QString &latest, int latestBuild, QByteArray package, const QString &notes, bool mandatory) {
    d->latest = latest;
    d->latestBuild = latestBuild;
    d->package = std::move(package);
    d->notes = notes;
    d->mandatory = mandatory;
}

QByteArray FakeBackend::packageSha256Hex() const {
    return QCryptographicHash::hash(d->package, QCryptographicHash::Sha256).toHex();
}

void FakeBackend::addAccount(const QString &phone, const QString &password, const QString &name) {
    d->create(phone, password, name);
}

// Sets the amount without a statement entry, so the transactions need not add up to the balance
// afterwards.
void FakeBackend::setBalance(const QString &phone, double yuan) {
    if (Account *a = d->byPhone(phone))
        a->balance = yuan;
}

double FakeBackend::balance(const QString &phone) const {
    const Account *a = d->byPhone(phone);
    return a ? a->balance : 0;
}

// Call this after a plan has started: startPlan() raises a limit that is lower than the plan's
// number of seats.
void FakeBackend::setSeatLimit(const QString &phone, int seats) {
    if (Account *a = d->byPhone(phone))
        a->seatLimit = seats;
}

void FakeBackend::setKycLimits(qint64 singleBytes, qint64 totalBytes) {
    d->kycSingle = singleBytes;
    d->kycTotal = totalBytes;
}

// Sets any status from any other, without the side effects of the endpoints: nothing is charged
// and no line is assigned. Returns false for an unknown order number.
bool FakeBackend::setOrderStatus(const QString &orderNo, const QString &status) {
    Order *o = d->order(orderNo);
    if (!o)
        return false;
    o->status = status;
    return true;
}

QStringList FakeBackend::orderNos(const QString &phone) const {
    QStringList out;
    const Account *a = d->byPhone(phone);
    for (const auto &o : d->orders)
        if (a && o.ownerId == a->id)
            out.append(o.orderNo);
    return out;
}

// Without a positive delay the order stays paid until setOrderStatus() moves it, which leaves a
// test in control of the timing.
void FakeBackend::scheduleShipping(const QString &orderNo) {
    if (m_shippingDelay.count() <= 0)
        return;
    // Paid -> shipped -> received, one delay each, unless somebody moved the order meanwhile.
    auto step = [this](const QString &no, const char *from, const char *to) {
        // Looks the order up again when the timer fires and checks the status it expects, so an
        // order that was cancelled in between stays cancelled.
        Order *o = d->order(no);
        if (o && o->status == QLatin1String(from))
            o->status = QString::fromLatin1(to);
    };
    const int ms = int(m_shippingDelay.count());
    // Both timers start now: with a delay of 1000 ms the order ships after one second and arrives
    // after two. The lambda copies step because this function has returned by then, and passing
    // this as context drops the timers if the backend goes away.
    QTimer::singleShot(ms, this, [step, orderNo] { step(orderNo, "paid", "shipped"); });
    QTimer::singleShot(2 * ms, this, [step, orderNo] { step(orderNo, "shipped", "received"); });
}

// A snapshot for assertions, including details the API does not give the client, such as full
// device identifiers. Tickets and top-ups appear as counts; an unknown phone gives null.
json FakeBackend::accountState(const QString &phone) const {
    const Account *a = d->byPhone(phone);
    if (!a)
        return nullptr;
    json devices = json::array();
    for (const auto &dev : a->devices)
        devices.push_back({{"id", dev.id}, {"device_id", s(dev.deviceId)}, {"exit_ip", s(dev.exitIp)}, {"active", dev.active}});
    json orders = json::array();
    for (const auto &o : d->orders)
        if (o.ownerId == a->id)
            orders.push_back({{"order_no", s(o.orderNo)}, {"status", s(o.status)}, {"total_due", o.totalDue()},
                              {"tier", s(o.tier())}, {"ship_name", s(o.shipName)}, {"ship_phone", s(o.shipPhone)},
                              {"ship_address", s(o.shipAddress)}});
    return json{{"id", a->id},           {"name", s(a->name)},         {"phone", s(a->phone)},
                {"contact_type", s(a->contactType)}, {"contact_account", s(a->contactAccount)},
                {"plan", s(a->plan)},    {"balance", a->balance},      {"quota_total_mb", a->quotaTotalMb},
                {"used_mb", a->usedMb},  {"auto_renew", a->autoRenew}, {"kyc_state", s(a->kycState)},
                {"kyc_files", a->kycFiles}, {"kyc_application", a->kycApplication}, {"has_line", a->hasLine},
                {"exit_ip", s(a->lineExitIp)}, {"seat_limit", a->seatLimit}, {"devices", devices},
                {"orders", orders},      {"tickets", a->tickets.size()}, {"topups", a->topups.size()},
                {"notifications", a->notifications}, {"security_log", a->securityLog}};
}

// ---- request handling --------------------------------------------------------------------------

HttpResponse FakeBackend::handle(const HttpRequest &req) {
    LoggedRequest entry;
    entry.method = req.method;
    entry.path = req.path;
    entry.rawPath = req.rawPath;
    entry.query = req.query;
    entry.headers = req.headers;
    entry.contentType = req.contentType();
    entry.body = req.body;
    // Parameters such as a charset or boundary are cut off before comparing. At most one of form,
    // json and parts is filled, according to this type.
    const QByteArray mime = entry.contentType.split(';').first().trimmed().toLower();
    if (mime == "application/x-www-form-urlencoded")
        entry.form = MiniHttpServer::parseQuery(req.body);
    else if (mime == "application/json")
        entry.json = json::parse(req.body.constBegin(), req.body.constEnd(), nullptr, false);
    else if (mime == "multipart/form-data")
        entry.parts = parseMultipart(entry.contentType, req.body);
    // Parsing runs without exceptions and marks bad JSON as discarded. Turning that into null lets
    // endpoints treat it like a request without JSON.
    if (entry.json.is_discarded())
        entry.json = nullptr;

    std::optional<Fault> fault;
    if (auto it = m_faults.find(req.path); it != m_faults.end()) {
        const int hit = m_faultHits[req.path]++;
        // Hits are counted from 0. With skip 1 and times 2 the first request passes, the second
        // and third get the fault and later ones pass again; a negative times has no end.
        if (hit >= it->skip && (it->times < 0 || hit < it->skip + it->times))
            fault = *it;
    }

    HttpResponse resp;
    if (fault && fault->action != HttpResponse::Action::respond && fault->action != HttpResponse::Action::truncate) {
        resp.action = fault->action; // the request never reaches the application
    } else {
        // An exception from a JSON operation becomes a 500 answer instead of ending the test
        // process.
        try {
            resp = route(entry);
        } catch (const std::exception &) {
            resp = fail(500, "ERR_INTERNAL", QStringLiteral("服务器内部错误"));
        }
    }
    // Lays the fault over the finished answer. Only the parts that were set replace something, so
    // faults like a delay keep the application's status and body.
    if (fault) {
        resp.delayMs = fault->delayMs;
        if (fault->action != HttpResponse::Action::respond)
            resp.action = fault->action;
        if (fault->status)
            resp.status = *fault->status;
        if (fault->body) {
            resp.body = *fault->body;
            resp.contentType = fault->contentType;
        }
        resp.headers += fault->headers;
    }
    // Status 0 in the log means that the client did not get a complete regular answer.
    entry.status = resp.action == HttpResponse::Action::respond ? resp.status : 0;
    // Logged after routing, so a request found in the log has already had its effect on the
    // accounts.
    m_log.append(entry);
    emit requestServed(entry);
    return resp;
}

namespace {
// Field readers over one logged request.
QString field(const LoggedRequest &r, const char *key) { return r.formValue(QString::fromLatin1(key)); }
bool hasField(const LoggedRequest &r, const char *key) { return r.hasForm(QString::fromLatin1(key)); }
// Most POST endpoints take URL-encoded fields and answer 415 to anything else; the identity check
// endpoints have rules of their own.
bool isForm(const LoggedRequest &r) {
    return r.contentType.split(';').first().trimmed().toLower() == "application/x-www-form-urlencoded";
}
HttpResponse notFound() { return fail(404, "ERR_NOT_FOUND", QStringLiteral("接口不存在")); }
HttpResponse badMethod() { return fail(405, "ERR_METHOD", QStringLiteral("请求方法不支持")); }
HttpResponse badForm() { return fail(415, "ERR_ENCODING", QStringLiteral("请求编码不支持")); }
} // namespace

HttpResponse FakeBackend::route(const LoggedRequest &r) {
    const QString &path = r.path;
    const bool get = r.method == "GET";
    const bool post = r.method == "POST";

    if (path == QLatin1String("/api/v1/app/version")) {
        if (!get)
            return badMethod();
        // Sent as it stands in place of the whole manifest, so a test can offer one with missing
        // or odd values.
        if (m_manifestOverride)
            return jsonAnswer(200, *m_manifestOverride);
        // Sent bare, without the ok, msg and data wrapper that the customer endpoints use.
        return jsonAnswer(200, json{{"latest", s(d->latest)},
                                    {"latest_build", d->latestBuild},
                                    {"min_supported", "0.1.0"},
                                    {"url", s(QStringLiteral("/downloads/") + d->packageName())},
                                    {"sha256", packageSha256Hex().toStdString()},
                                    {"notes", s(d->notes)},
                                    {"mandatory", d->mandatory}});
    }
    if (path.startsWith(QLatin1String("/downloads/"))) {
        if (!get)
            return badMethod();
        // The 11 characters of "/downloads/" are cut off. Only the current package exists, so the
        // path of an earlier version gives 404 after setUpdate().
        if (path.mid(11) != d->packageName())
            return fail(404, "ERR_NOT_FOUND", QStringLiteral("文件不存在"));
        HttpResponse resp;
        resp.contentType = "application/zip";
        resp.body = d->package;
        resp.paceBytes = m_paceBytes;
        resp.paceMs = m_paceMs;
        resp.announceLength = m_announceSize;
        return resp;
    }

    if (path == QLatin1String("/api/v1/customer/login")) {
        if (!post)
            return badMethod();
        if (!isForm(r))
            return badForm();
        Account *a = d->byPhone(field(r, "phone"));
        // An unknown phone and a wrong password get the same answer, so a client cannot tell which
        // one it was.
        if (!a || hashPassword(a->salt, field(r, "password")) != a->passwordHash)
            return fail(401, "ERR_LOGIN", QStringLiteral("手机号或密码错误"));
        if (a->status != QLatin1String("active"))
            return fail(403, "ERR_SUSPENDED", QStringLiteral("账号已暂停使用，请联系客服"));
        const auto [at, rt] = issueTokens(a->phone);
        d->log(*a, "login", QStringLiteral("账号登录"), QStringLiteral("Windows 客户端"));
        return ok(json{{"access", s(at)},
                       {"refresh", s(rt)},
                       {"expires_in", qint64(m_accessTtl.count() / 1000)},
                       {"customer", json{{"id", a->id}, {"name", s(a->name)}, {"phone", s(a->phone)}}}},
                  QStringLiteral("登录成功"));
    }
    if (path == QLatin1String("/api/v1/customer/token/refresh")) {
        if (!post)
            return badMethod();
        const QString token = field(r, "refresh");
        const auto it = d->refresh.find(token);
        // An exchanged or revoked token is no longer in this map, so using it again gives the same
        // 401 as an unknown one, and the client has to sign in again.
        if (token.isEmpty() || it == d->refresh.end())
            return fail(401, "ERR_REFRESH", QStringLiteral("登录已过期，请重新登录"));
        const qint64 accountId = it.value();
        d->refresh.erase(it); // single use: rotated on every exchange
        d->usedRefresh.insert(token);
        Account *a = d->byId(accountId);
        const auto [at, rt] = issueTokens(a->phone);
        return ok(json{{"access", s(at)}, {"refresh", s(rt)}, {"expires_in", qint64(m_accessTtl.count() / 1000)}});
    }
    if (path == QLatin1String("/api/v1/customer/register")) {
        if (!post)
            return badMethod();
        if (!isForm(r))
            return badForm();
        // Name and phone lose surrounding spaces, but the password is kept as typed, because login
        // hashes it without trimming.
        const QString name = field(r, "name").trimmed();
        const QString phone = field(r, "phone").trimmed();
        const QString password = field(r, "password");
        const QString contactType = field(r, "contact_type");
        if (name.isEmpty() || phone.isEmpty() || password.size() < 6)
            return fail(400, "ERR_PARAM", QStringLiteral("姓名/手机号必填·密码至少 6 位"));
        if (contactType != QLatin1String("wechat") && contactType != QLatin1String("telegram"))
            return fail(400, "ERR_PARAM", QStringLiteral("联系方式类型无效"));
        if (field(r, "agreed_version") != QLatin1String("V0.1"))
            return fail(400, "ERR_AGREEMENT", QStringLiteral("请先阅读并同意最新版用户协议"));
        // The field may be left out but not sent blank. Left out, it is stored empty, and "me"
        // then reports null.
        if (hasField(r, "contact_account") && field(r, "contact_account").trimmed().isEmpty())
            return fail(400, "ERR_PARAM", QStringLiteral("联系方式账号不能为空"));
        // Keeps phones unique. Login and the setters for tests take the first account they find
        // with a phone.
        if (d->byPhone(phone))
            return fail(409, "ERR_PHONE_TAKEN", QStringLiteral("该手机号已注册"));
        // The new account has no plan, line or money, and no tokens are issued: the client signs
        // in afterwards.
        Account &a = d->create(phone, password, name);
        a.contactType = contactType;
        a.contactAccount = field(r, "contact_account").trimmed();
        d->log(a, "registered", QStringLiteral("账号注册"));
        d->notify(a, "welcome", QStringLiteral("欢迎使用 Tavro"), QStringLiteral("完成实名认证并下单即可开通专属海外专线"));
        return ok(json{{"customer_id", a.id}}, QStringLiteral("注册成功"));
    }

    // Outside /api/ an unknown path gives 404 even without a token. Below it the token is checked
    // first, so an unknown path without one gives 401.
    if (!path.startsWith(QLatin1String("/api/")))
        return notFound();

    // Everything else needs a valid bearer token.
    const QByteArray auth = r.header("authorization");
    if (!auth.startsWith("Bearer "))
        return fail(401, "ERR_AUTH", QStringLiteral("请先登录"));
    // Expired tokens stay in this map, so they get a message of their own, though with the same
    // status and code as unknown ones.
    const auto tok = d->access.find(QString::fromLatin1(auth.mid(7)));
    if (tok == d->access.end())
        return fail(401, "ERR_AUTH", QStringLiteral("登录已失效，请重新登录"));
    if (tok->expiresAtMs <= QDateTime::currentMSecsSinceEpoch())
        return fail(401, "ERR_AUTH", QStringLiteral("登录已过期"));
    return routeAuthed(r, tok->accountId);
}

HttpResponse FakeBackend::routeAuthed(const LoggedRequest &r, qint64 accountId) {
    // The id comes from a token issued for an existing account, and accounts are not removed, so
    // the lookup finds one.
    Account &a = *d->byId(accountId);
    const QString &path = r.path;
    const bool get = r.method == "GET";
    const bool post = r.method == "POST";
    // Returns the refusal to send, or nothing when the request may go on. Endpoints that change
    // state call it before anything else.
    auto needPost = [&]() -> std::optional<HttpResponse> {
        if (!post)
            return badMethod();
        if (!isForm(r))
            return badForm();
        return std::nullopt;
    };
    // For a path outside this prefix op stays empty and matches none of the names below, which is
    // why the top-up and ticket endpoints compare the full path.
    static const QString kCustomer = QStringLiteral("/api/v1/customer/");
    const QString op = path.startsWith(kCustomer) ? path.mid(kCustomer.size()) : QString();

    if (op == QLatin1String("me")) {
        if (!get) return badMethod();
        json c{{"id", a.id}, {"name", s(a.name)}, {"phone", s(a.phone)}, {"status", s(a.status)},
               {"contact_type", s(a.contactType)}};
        // Values that are not set are sent as null rather than as empty strings.
        c["intended_plan"] = a.intendedPlan.isEmpty() ? json(nullptr) : json(s(a.intendedPlan));
        c["plan"] = a.plan.isEmpty() ? json(nullptr) : json(s(a.plan));
        c["contact_account"] = a.contactAccount.isEmpty() ? json(nullptr) : json(s(a.contactAccount));
        c["deposit_paid_cny"] = a.depositPaid;
        return ok(json{{"customer", c}});
    }
    if (op == QLatin1String("quota")) {
        if (!get) return badMethod();
        // The remainder stops at 0 when more was used than bought. has_device tells whether a line
        // is assigned, not whether an app device is registered.
        return ok(json{{"quota_total_mb", a.quotaTotalMb},
                       {"used_mb", a.usedMb},
                       {"quota_remaining_mb", std::max(0.0, a.quotaTotalMb - a.usedMb)},
                       {"has_device", a.hasLine}});
    }
    if (op == QLatin1String("quota_history")) {
        if (!get) return badMethod();
        bool okDays = false;
        int days = r.queryValue(QStringLiteral("days")).toInt(&okDays);
        // A missing, non-numeric, zero or negative value means 30 days.
        if (!okDays || days < 1)
            days = 30;
        // The limit keeps the start index below from dropping under zero: with 30 entries, 7 days
        // run from index 23 to 29.
        days = std::min<int>(days, int(a.history.size()));
        json series = json::array();
        for (std::size_t i = a.history.size() - days; i < a.history.size(); ++i)
            series.push_back({{"day", s(a.history[i].first)}, {"used_mb", a.history[i].second}});
        return ok(json{{"days", days}, {"series", series}});
    }
    if (op == QLatin1String("wallet")) {
        if (!get) return badMethod();
        return ok(json{{"balance", a.balance}, {"transactions", a.transactions}, {"billing_current", a.billingCurrent}});
    }
    if (op == QLatin1String("orders")) {
        if (!get) return badMethod();
        json list = json::array();
        // Orders are stored oldest first, so walking backwards lists the newest first.
        for (auto it = d->orders.rbegin(); it != d->orders.rend(); ++it)
            if (it->ownerId == a.id)
                list.push_back({{"order_no", s(it->orderNo)}, {"plan_name", s(planLabel(it->plan))},
                                {"term_label", s(termLabel(it->term))}, {"status", s(it->status)},
                                {"tier", s(it->tier())}, {"total_due", money(it->totalDue())},
                                {"created_at", s(it->createdAt)}});
        return ok(json{{"orders", list}});
    }
    if (op.startsWith(QLatin1String("orders/"))) {
        if (!get) return badMethod();
        // The order number is one path segment: anything with a further "/" is no order.
        const QString no = op.mid(7);
        Order *o = no.contains(u'/') ? nullptr : d->order(no);
        if (!o)
            return fail(404, "ERR_NOT_FOUND", QStringLiteral("订单不存在"));
        // An order of another customer gives 403, while a number that does not exist gives 404.
        if (o->ownerId != a.id)
            return fail(403, "ERR_FORBIDDEN", QStringLiteral("无权查看该订单"));
        json detail{{"order", {{"order_no", s(o->orderNo)}, {"status", s(o->status)}, {"created_at", s(o->createdAt)}}},
                    {"items", json::array({{{"tier", s(o->tier())}, {"term", s(o->term)}, {"cycle_cny", money(o->cycleCost)}}})},
                    {"summary", {{"plan_label", s(planLabel(o->plan))}, {"term_label", s(termLabel(o->term))},
                                 {"dev_dep", money(o->devDeposit)}, {"svc_dep", money(o->svcDeposit)},
                                 {"total_due", money(o->totalDue())}}},
                    {"pay_declared", o->status != QLatin1String("pending") && o->status != QLatin1String("cancelled")}};
        if (!o->shipAddress.isEmpty())
            detail["shipping"] = {{"name", s(o->shipName)}, {"phone", s(o->shipPhone)}, {"address", s(o->shipAddress)}};
        return ok(detail);
    }
    if (op == QLatin1String("new_order")) {
        if (auto e = needPost()) return *e;
        const QString plan = field(r, "new_plan");
        const QString term = field(r, "term");
        // Only the software plans can be ordered here; the hardware orders come from the demo
        // data.
        if (plan != QLatin1String("app_std") && plan != QLatin1String("app_flagship"))
            return fail(400, "ERR_PLAN", QStringLiteral("套餐无效"));
        if (term != QLatin1String("monthly") && term != QLatin1String("quarterly") && term != QLatin1String("annual"))
            return fail(400, "ERR_TERM", QStringLiteral("付费周期无效"));
        // Nothing is charged yet. intendedPlan changes now, while plan itself changes when the
        // order is paid.
        Order &o = d->newOrder(a, plan, term, QStringLiteral("pending"));
        a.intendedPlan = plan;
        return ok(json{{"order_no", s(o.orderNo)}, {"total_due", o.totalDue()}}, QStringLiteral("下单成功，请完成支付"));
    }
    if (op == QLatin1String("pay_order_with_balance")) {
        if (auto e = needPost()) return *e;
        Order *o = d->order(field(r, "order_no"));
        if (!o)
            return fail(404, "ERR_NOT_FOUND", QStringLiteral("订单不存在"));
        if (o->ownerId != a.id)
            return fail(403, "ERR_FORBIDDEN", QStringLiteral("无权操作该订单"));
        // Only a pending order can be paid, so sending the request twice charges once. A cancelled
        // order gets this refusal as well.
        if (o->status != QLatin1String("pending"))
            return fail(409, "ERR_STATE", QStringLiteral("订单已支付"));
        // A balance equal to the amount due is enough. Like the address check below, this comes
        // before the first change, so a refused payment leaves the account as it was.
        if (a.balance < o->totalDue())
            return fail(402, "ERR_BALANCE", QStringLiteral("余额不足，请先充值"));
        if (isHardwarePlan(o->plan)) {
            // A device is shipped: the order keeps where to.
            const QString name = field(r, "ship_name").trimmed();
            const QString phone = field(r, "ship_phone").trimmed();
            const QString address = field(r, "ship_address").trimmed();
            if (name.isEmpty() || phone.isEmpty() || address.isEmpty())
                return fail(400, "ERR_ADDRESS", QStringLiteral("请填写完整收货信息"));
            o->shipName = name;
            o->shipPhone = phone;
            o->shipAddress = address;
        }
        a.balance -= o->totalDue();
        // Adds 500 for an order that carried the service deposit and 0 otherwise. Orders made from
        // now on leave it out.
        a.depositPaid += o->svcDeposit;
        d->txn(a, "order_pay", -o->totalDue(), QStringLiteral("订单 %1").arg(o->orderNo));
        o->status = QStringLiteral("paid");
        // Quota and billing start with the payment; the line follows with "activate".
        d->startPlan(a, o->plan, o->term);
        if (isHardwarePlan(o->plan))
            scheduleShipping(o->orderNo);
        return ok(json{{"order_no", s(o->orderNo)}, {"status", "paid"}, {"balance", a.balance}}, QStringLiteral("支付成功"));
    }
    if (op == QLatin1String("activate")) {
        if (auto e = needPost()) return *e;
        // A received device first; a paid software order opens without one. A device still on
        // its way cannot be activated.
        Order *target = nullptr;
        // The loop goes on after a match, so of several received orders the latest one is
        // activated.
        for (auto &o : d->orders)
            if (o.ownerId == a.id && o.status == QLatin1String("received"))
                target = &o;
        if (!target)
            for (auto &o : d->orders)
                if (o.ownerId == a.id && o.status == QLatin1String("paid") && !isHardwarePlan(o.plan))
                    target = &o;
        // Both refusals are 409; the message tells a customer whose device has not arrived from
        // one with nothing to activate.
        if (!target) {
            for (const auto &o : d->orders)
                if (o.ownerId == a.id && (o.status == QLatin1String("paid") || o.status == QLatin1String("shipped")) &&
                    isHardwarePlan(o.plan))
                    return fail(409, "ERR_STATE", QStringLiteral("设备尚未签收，签收后即可激活"));
            return fail(409, "ERR_STATE", QStringLiteral("没有可激活的订单"));
        }
        target->status = QStringLiteral("activated");
        // An account that has a line keeps its number and exit address when a further order is
        // activated.
        if (!a.hasLine)
            d->assignLine(a, m_exitIp);
        return ok(nullptr, QStringLiteral("激活成功"));
    }
    if (op == QLatin1String("quota_pack")) {
        if (auto e = needPost()) return *e;
        const QString sku = field(r, "sku");
        if (!packPrices().contains(sku))
            return fail(400, "ERR_SKU", QStringLiteral("流量包不存在"));
        if (!a.hasLine)
            return fail(409, "ERR_NO_EGRESS", QStringLiteral("请先开通专线"));
        const double price = packPrices().value(sku);
        if (a.balance < price)
            return fail(402, "ERR_BALANCE", QStringLiteral("余额不足，请先充值"));
        a.balance -= price;
        // Cuts the letter off the key and converts to megabytes: "300g" adds 300 * 1024 = 307200.
        a.quotaTotalMb += sku.chopped(1).toDouble() * 1024;
        d->txn(a, "order_pay", -price, QStringLiteral("加购 %1 流量包").arg(sku.toUpper()));
        return ok(json{{"sku", s(sku)}, {"balance", a.balance}, {"quota_total_mb", a.quotaTotalMb}});
    }
    if (path == QLatin1String("/api/topup_request")) {
        if (auto e = needPost()) return *e;
        bool okAmount = false;
        const double amount = field(r, "amount").toDouble(&okAmount);
        // The comparison alone would let "not a number" and infinity through, hence the test for a
        // finite value.
        if (!okAmount || !std::isfinite(amount) || amount < 10)
            return fail(400, "ERR_AMOUNT", QStringLiteral("最低充值 ¥10"));
        if (field(r, "method") != QLatin1String("wechat"))
            return fail(400, "ERR_METHOD", QStringLiteral("支付方式不支持"));
        // Records the request under a number the customer quotes with the transfer. The balance
        // stays as it is; a test raises it with setBalance().
        const QString no = QStringLiteral("TP%1").arg(randomHex(4).toUpper());
        a.topups.append(json{{"request_no", s(no)}, {"amount", amount}});
        return ok(json{{"request_no", s(no)}, {"amount", amount}},
                  QStringLiteral("充值申请已提交，请转账并备注单号 %1").arg(no));
    }
    if (op == QLatin1String("auto_renew")) {
        // The one path here that serves both methods: GET reads the setting and POST changes it.
        if (get)
            return ok(json{{"auto_renew", a.autoRenew}});
        if (auto e = needPost()) return *e;
        const QString v = field(r, "auto_renew");
        if (v != QLatin1String("1") && v != QLatin1String("0"))
            return fail(400, "ERR_PARAM", QStringLiteral("参数无效"));
        a.autoRenew = v == QLatin1String("1");
        return ok(json{{"auto_renew", a.autoRenew}});
    }
    if (op == QLatin1String("change_password")) {
        if (auto e = needPost()) return *e;
        if (hashPassword(a.salt, field(r, "old_password")) != a.passwordHash)
            return fail(400, "ERR_PASSWORD", QStringLiteral("原密码错误"));
        const QString next = field(r, "new_password");
        if (next.size() < 6)
            return fail(400, "ERR_PARAM", QStringLiteral("新密码至少 6 位"));
        // A new password gets a new salt. Tokens already issued stay valid, so the client remains
        // signed in.
        a.salt = QByteArray::fromHex(randomHex(16).toLatin1());
        a.passwordHash = hashPassword(a.salt, next);
        d->log(a, "password_changed", QStringLiteral("密码已修改"));
        return ok(json::object(), QStringLiteral("密码已修改"));
    }
    if (op == QLatin1String("kyc/status")) {
        if (!get) return badMethod();
        // kyc_path is empty until an application has been submitted, as for the demo accounts that
        // start out approved.
        json data{{"kyc_state", s(a.kycState)}, {"files_count", a.kycFiles},
                  {"kyc_path", a.kycApplication.is_object() ? a.kycApplication.value("biz_path", "") : ""}};
        if (!a.kycSubmittedAt.isEmpty())
            data["kyc_submitted_at"] = s(a.kycSubmittedAt);
        return ok(data);
    }
    if (op == QLatin1String("kyc/submit")) {
        if (!post) return badMethod();
        const json &j = r.json;
        // A request with another content type or with broken JSON arrives here as null and is
        // refused.
        if (!j.is_object())
            return fail(400, "ERR_PARAM", QStringLiteral("请求体须为 JSON 对象"));
        static const QStringList kTypes{"1A", "1B", "1C", "1D"};
        static const QStringList kPaths{"A", "B", "C", "D", "E", "F"};
        const auto et = j.find("entity_type");
        const auto bp = j.find("biz_path");
        const auto fi = j.find("f_items");
        // The order of the tests matters: existence, then type, then value, because reading a
        // string from another type would throw. f_items may be empty, but must hold nothing except
        // strings.
        if (et == j.end() || !et->is_string() || !kTypes.contains(QString::fromStdString(et->get<std::string>())) ||
            bp == j.end() || !bp->is_string() || !kPaths.contains(QString::fromStdString(bp->get<std::string>())) ||
            fi == j.end() || !fi->is_array() ||
            !std::all_of(fi->begin(), fi->end(), [](const json &v) { return v.is_string(); }))
            return fail(400, "ERR_PARAM", QStringLiteral("认证资料不完整"));
        // A new application replaces the last one and sets the state back to pending, even for an
        // approved account.
        a.kycApplication = j;
        a.kycState = QStringLiteral("pending");
        a.kycSubmittedAt = nowIso();
        return ok(json{{"kyc_state", "pending"}}, QStringLiteral("资料提交成功！我们将全速为您审核，请耐心等待。"));
    }
    if (op == QLatin1String("kyc/upload")) {
        if (!post) return badMethod();
        if (r.contentType.split(';').first().trimmed().toLower() != "multipart/form-data")
            return fail(400, "ERR_PARAM", QStringLiteral("请以表单上传文件"));
        const LoggedRequest::Part *doc = nullptr;
        // If several parts have this name, the last one is used.
        for (const auto &p : r.parts)
            if (p.name == "entity_doc")
                doc = &p;
        if (!doc)
            return fail(400, "ERR_PARAM", QStringLiteral("缺少文件"));
        static const QStringList kExt{"jpg", "jpeg", "png", "pdf"};
        if (!kExt.contains(fileExt(doc->fileName)))
            return fail(415, "ERR_FILE_TYPE", QStringLiteral("文件格式不支持"));
        // Reaching a limit exactly is allowed. With the defaults five files of 10 MB fit into the
        // 50 MB, and a sixth is refused.
        if (doc->data.size() > d->kycSingle || a.kycBytes + doc->data.size() > d->kycTotal)
            return fail(413, "ERR_FILE_SIZE", QStringLiteral("文件过大"));
        a.kycBytes += doc->data.size();
        ++a.kycFiles;
        return ok(json{{"files_count", a.kycFiles}}, QStringLiteral("上传成功"));
    }
    if (op == QLatin1String("profile")) {
        if (!get) return badMethod();
        // Fetching a profile also registers the device: an identifier not seen before takes a
        // seat.
        const QString deviceId = r.queryValue(QStringLiteral("device_id"));
        if (deviceId.isEmpty())
            return fail(400, "ERR_PARAM", QStringLiteral("缺少设备标识"));
        if (!a.hasLine)
            return fail(409, "ERR_NO_EGRESS", QStringLiteral("尚无出口身份，请先下单开通"));
        Device *dev = nullptr;
        for (auto &x : a.devices)
            if (x.deviceId == deviceId)
                dev = &x;
        // Only a new or released device needs a free seat. One that is active can fetch its
        // profile again even when all seats are taken.
        if (!dev || !dev->active) {
            if (d->seatsUsed(a) >= a.seatLimit)
                return fail(403, "ERR_DEVICE_LIMIT", QStringLiteral("已达设备数上限"));
            if (!dev) {
                Device fresh;
                fresh.id = d->nextDeviceId++;
                fresh.deviceId = deviceId;
                a.devices.push_back(fresh);
                dev = &a.devices.back();
            }
            dev->active = true;
            // While a line is moving, the old exit is recorded, so the first check after
            // registering finds a mismatch.
            dev->exitIp = a.staleExitIp.isEmpty() ? a.lineExitIp : a.staleExitIp;
            d->log(a, "app_login", QStringLiteral("新设备登录"), QStringLiteral("%1 · …%2").arg(dev->platform, deviceId.right(6)));
        } else if (!a.staleExitIp.isEmpty() && dev->exitIp == a.staleExitIp) {
            // A further fetch by an active device that still has the old exit moves it to the
            // line's own, and the next check can match.
            dev->exitIp = a.lineExitIp;
        }
        dev->lastSeen = QDateTime::currentDateTime();
        const QString ip = dev->exitIp;
        return ok(json{{"server", s(d->profileServer)},
                       {"port", d->profilePort},
                       {"uuid", s(a.uuid)},
                       {"flow", "xtls-rprx-vision"},
                       {"servername", "www.microsoft.com"},
                       {"tls", true},
                       {"reality", {{"publicKey", "Gk2tYVdV1pZQhXb3nX6WkCqg9h0Rr7l0mJm3qGmY0Ew"}, {"shortId", "6ba85179e30d4fc2"}}},
                       {"clientFingerprint", "chrome"},
                       {"egress_identity", {{"country_name", "美国"}, {"city", "洛杉矶"}, {"network_label", "住宅网络"},
                                            {"masked_ip", s(maskIp(ip))}, {"country", "US"}, {"flag", "🇺🇸"},
                                            {"network_type", "residential"}}}});
    }
    if (op == QLatin1String("verify_egress")) {
        if (auto e = needPost()) return *e;
        const QString deviceId = field(r, "device_id");
        const QString observed = field(r, "observed_ip").trimmed();
        for (const auto &x : a.devices)
            if (x.deviceId == deviceId && x.active)
                return ok(json{{"match", !observed.isEmpty() && observed == x.exitIp}});
        return fail(404, "ERR_DEVICE_UNKNOWN", QStringLiteral("设备未登记"));
    }
    if (op == QLatin1String("my_device")) {
        if (!get) return badMethod();
        // This describes the customer's line, not an installed app. Without a line the device is
        // null and the answer is still a success.
        if (!a.hasLine)
            return ok(json{{"device", nullptr}});
        return ok(json{{"device", {{"masked_ip", s(maskIp(a.lineExitIp))}, {"assigned_at", a.assignedAt},
                                   {"line_no", s(a.lineNo)}, {"active", 1}}}});
    }
    if (op == QLatin1String("app_devices")) {
        if (!get) return badMethod();
        json list = json::array();
        // Lists released devices too. Only the last six characters of the identifier are sent, so
        // the client removes a device by its number.
        for (const auto &x : a.devices)
            list.push_back({{"id", x.id}, {"device_tail", s(x.deviceId.right(6))}, {"platform", s(x.platform)},
                            {"last_seen", s(x.lastSeen.toString(QStringLiteral("yyyy-MM-dd HH:mm")))},
                            {"active", x.active}});
        return ok(json{{"devices", list}, {"limit", a.seatLimit}, {"used", d->seatsUsed(a)}});
    }
    if (op == QLatin1String("app_devices/remove")) {
        if (auto e = needPost()) return *e;
        bool okId = false;
        const qint64 id = field(r, "id").toLongLong(&okId);
        // Searches this customer's devices only, so the number of someone else's gives 404, as
        // does text that is not a number.
        for (auto &x : a.devices)
            if (okId && x.id == id) {
                x.active = false;
                d->log(a, "app_logout", QStringLiteral("设备已移除"), QStringLiteral("…%1").arg(x.deviceId.right(6)));
                return ok(json{{"used", d->seatsUsed(a)}}, QStringLiteral("已移除"));
            }
        return fail(404, "ERR_NOT_FOUND", QStringLiteral("设备不存在"));
    }
    if (op == QLatin1String("app/logout_instance")) {
        if (auto e = needPost()) return *e;
        const QString deviceId = field(r, "device_id");
        // An unknown or already released device changes nothing and still gets a success, so a
        // client can repeat its sign-out.
        for (auto &x : a.devices)
            if (x.deviceId == deviceId && x.active) {
                x.active = false;
                d->log(a, "app_logout", QStringLiteral("设备登出"), QStringLiteral("…%1").arg(deviceId.right(6)));
            }
        return ok(json::object());
    }
    if (op == QLatin1String("notifications")) {
        if (!get) return badMethod();
        // Counts entries whose is_read is 0 or missing; the list itself goes out complete, read
        // entries included.
        const auto unread = std::count_if(a.notifications.begin(), a.notifications.end(),
                                          [](const json &n) { return n.value("is_read", 0) == 0; });
        return ok(json{{"unread", unread}, {"items", a.notifications}});
    }
    if (op == QLatin1String("notifications/read")) {
        if (auto e = needPost()) return *e;
        const QString id = field(r, "id");
        if (id == QLatin1String("all")) {
            for (auto &n : a.notifications)
                n["is_read"] = 1;
            return ok(json::object());
        }
        // Numbers are compared as text, so an id that is not a number simply finds nothing and
        // ends in the 404.
        for (auto &n : a.notifications)
            if (QString::number(n.value("id", qint64(0))) == id) {
                n["is_read"] = 1;
                return ok(json::object());
            }
        return fail(404, "ERR_NOT_FOUND", QStringLiteral("通知不存在"));
    }
    if (op == QLatin1String("security_log")) {
        if (!get) return badMethod();
        return ok(json{{"events", a.securityLog}});
    }
    if (path == QLatin1String("/api/ticket")) {
        if (auto e = needPost()) return *e;
        // Text of nothing but spaces is refused. What is kept is the trimmed content, which tests
        // read back through tickets().
        const QString content = field(r, "content").trimmed();
        if (content.isEmpty())
            return fail(400, "ERR_PARAM", QStringLiteral("请填写问题描述"));
        a.tickets.append(content);
        return ok(nullptr, QStringLiteral("已提交，我们会尽快联系您"));
    }
    // Reached with a valid token and a path that matches none of the endpoints above.
    return notFound();
}

} // namespace tavro::fakes
