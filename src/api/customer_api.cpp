/*
 * Turns customer operations into requests and their answers into typed Results. A method builds an
 * ApiRequest from a path and its arguments, then awaits call, callObject or callNone, which send
 * it through the shared ApiClient and hand body and status to normalize with the parser for that
 * payload. Two operations do more: login stores the tokens before it returns, and kycUpload tests
 * the file before it sends. Arguments are taken by value because a coroutine can outlive the
 * caller's statement, and a reference could dangle while the request is pending.
 */
#include "api/customer_api.h"
#include "model/utf8.h"
#include "api/api_client.h"
#include "api/token_storage.h"
#include "model/customer.h"
#include "model/device.h"
#include "model/json_read.h"
#include "model/kyc.h"
#include "model/model_error.h"
#include "model/order.h"
#include "model/profile.h"
#include "model/quota.h"
#include "model/quota_history.h"
#include "model/wallet.h"
#include <QFile>
#include <QUrl>

namespace tavro {

using json = nlohmann::json;

namespace {

const QString kBase = utf8("/api/v1/customer/");

// kBase ends in a slash, so an operation name is given without a leading one: path("quota") gives
// "/api/v1/customer/quota".
QString path(const char *op) { return kBase + QLatin1String(op); }

// Payload kind "object": the raw data object; anything else fails the operation.
json objectPayload(const json &raw) {
    if (!raw.is_object())
        throw ModelError("data: expected an object");
    return raw;
}

// Chooses the part's content type from the text after the last dot, ignoring case: "scan.JPG"
// becomes "jpg" and so image/jpeg. A name without a dot is taken whole, and an unlisted extension
// is sent as application/octet-stream rather than refused.
QByteArray uploadType(const QString &fileName) {
    const QString ext = fileName.section(u'.', -1).toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return "image/jpeg";
    if (ext == QLatin1String("png"))
        return "image/png";
    if (ext == QLatin1String("pdf"))
        return "application/pdf";
    return "application/octet-stream";
}

// The common path of the operations here. The parser is handed to normalize only after the
// response has arrived, and it may throw to reject a payload.
template <typename T>
QCoro::Task<Result<T>> call(ApiClient &client, ApiRequest request, PayloadParser<T> parse) {
    const ApiResponse resp = co_await client.send(std::move(request));
    co_return normalize<T>(resp.body, resp.status, std::move(parse));
}

QCoro::Task<Result<JsonObject>> callObject(ApiClient &client, ApiRequest request) {
    co_return co_await call<JsonObject>(client, std::move(request), objectPayload);
}

// Passes an empty parser, since NoData has nothing to convert from the answer.
QCoro::Task<Result<NoData>> callNone(ApiClient &client, ApiRequest request) {
    co_return co_await call<NoData>(client, std::move(request), {});
}

} // namespace

// Brings the differing shapes of the answer down to one object. The pointers refer into data, so
// nothing is copied until the choice is made. For example {"current_device": {"masked_ip":
// "1.2.*"}, "devices": [{"active": 3}]} picks current_device, keeps its masked_ip and takes active
// 3 from the list.
json CustomerApi::reduceMyDevice(const json &data) {
    if (!data.is_object())
        throw ModelError("data: expected an object");
    const json *current = nullptr;
    if (auto it = data.find("current_device"); it != data.end() && it->is_object())
        current = &*it;
    const json *first = nullptr;
    // Only the front element counts: if it is not an object, the list is treated as absent even
    // when later elements are objects.
    if (auto it = data.find("devices"); it != data.end() && it->is_array() && !it->empty() && it->front().is_object())
        first = &it->front();
    const json *chosen = current ? current : first;
    if (!chosen)
        if (auto it = data.find("device"); it != data.end() && it->is_object())
            chosen = &*it;
    // Last resort: data itself, known to be an object from the check at the top, so chosen is
    // never null below.
    if (!chosen)
        chosen = &data;

    const auto masked = chosen->find("masked_ip");
    const QString maskedIp = masked == chosen->end() ? QString() : jsonread::textForm(*masked);
    // "active" is read from the first listed device even when current_device was chosen; without a
    // usable list it comes from the chosen object.
    const json &activeFrom = first ? *first : *chosen;
    // A missing "active" and an explicit null both end up as null here, and are then derived: 1 if
    // there is a masked address, 0 if its text is empty.
    json active = activeFrom.value("active", json());
    if (active.is_null())
        active = maskedIp.isEmpty() ? 0 : 1;

    // Works on a copy and then sets the two fields, so the result has both even if the source had
    // neither.
    json out = *chosen;
    out["masked_ip"] = maskedIp.toStdString();
    out["active"] = active;
    return out;
}

QCoro::Task<Result<LoginResult>> CustomerApi::login(QString phone, QString password) {
    ApiRequest req = ApiRequest::form(path("login"), {{utf8("phone"), phone}, {utf8("password"), password}});
    Result<LoginResult> result = co_await call<LoginResult>(m_client, std::move(req), &LoginResult::fromJson);
    // Stored before the caller learns of the success, so the next request already carries them.
    if (result.ok() && result.data()) {
        // Nothing here catches an exception from the storage, so a failed write reaches the caller
        // in place of the successful result.
        co_await m_client.tokenStorage().saveTokens(result.data()->access, result.data()->refresh);
    }
    co_return result;
}

QCoro::Task<Result<JsonObject>> CustomerApi::registerAccount(QString name, QString phone, QString password,
                                                             QString contactType, std::optional<QString> contactAccount) {
    TextPairs fields{{utf8("name"), name},
                     {utf8("phone"), phone},
                     {utf8("password"), password},
                     {utf8("contact_type"), contactType}};
    // An empty text that is present is still sent; only an absent optional leaves the field out.
    if (contactAccount)
        fields.append({utf8("contact_account"), *contactAccount});
    fields.append({utf8("agreed_version"), utf8("V0.1")});
    ApiRequest req = ApiRequest::form(path("register"), fields);
    co_return co_await callObject(m_client, std::move(req));
}

// Accepts both {"customer": {...}} and the customer's fields directly in data. Any other value
// goes to Customer::fromJson as it is, which decides what to make of it.
QCoro::Task<Result<Customer>> CustomerApi::me() {
    co_return co_await call<Customer>(m_client, ApiRequest::get(path("me")), [](const json &raw) {
        if (raw.is_object())
            if (auto it = raw.find("customer"); it != raw.end() && it->is_object())
                return Customer::fromJson(*it);
        return Customer::fromJson(raw);
    });
}

QCoro::Task<Result<Quota>> CustomerApi::quota() {
    co_return co_await call<Quota>(m_client, ApiRequest::get(path("quota")), &Quota::fromJson);
}

QCoro::Task<Result<QuotaHistory>> CustomerApi::quotaHistory() {
    ApiRequest req = ApiRequest::get(path("quota_history"), {{utf8("days"), utf8("30")}});
    co_return co_await call<QuotaHistory>(m_client, std::move(req), &QuotaHistory::fromJson);
}

QCoro::Task<Result<Wallet>> CustomerApi::wallet() {
    co_return co_await call<Wallet>(m_client, ApiRequest::get(path("wallet")), &Wallet::fromJson);
}

QCoro::Task<Result<std::vector<OrderCard>>> CustomerApi::orders() {
    co_return co_await call<std::vector<OrderCard>>(m_client, ApiRequest::get(path("orders")), [](const json &raw) {
        if (!raw.is_object())
            throw ModelError("data: expected an object");
        std::vector<OrderCard> cards;
        // A missing "orders", or one that is not an array, gives an empty list rather than an
        // error, and elements that are not objects are skipped. An exception from
        // OrderCard::fromJson is not caught here, so one card that fails to convert fails the
        // whole list.
        if (auto it = raw.find("orders"); it != raw.end() && it->is_array())
            for (const json &el : *it)
                if (el.is_object())
                    cards.push_back(OrderCard::fromJson(el));
        return cards;
    });
}

QCoro::Task<Result<JsonObject>> CustomerApi::orderDetail(QString orderNo) {
    // One path segment: "/", "?" and "%" in an order number must not change the path.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(orderNo));
    // For the order number "A/1?" the path ends in "orders/A%2F1%3F".
    ApiRequest req = ApiRequest::get(path("orders/") + segment);
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::createOrder(QString newPlan, QString term) {
    ApiRequest req = ApiRequest::form(path("new_order"), {{utf8("new_plan"), newPlan}, {utf8("term"), term}});
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::payOrderWithBalance(QString orderNo, std::optional<ShippingAddress> shipping) {
    TextPairs fields{{utf8("order_no"), orderNo}};
    // The three fields go together or not at all; a blank member of a given address is still sent.
    if (shipping) {
        fields.push_back({utf8("ship_name"), shipping->name});
        fields.push_back({utf8("ship_phone"), shipping->phone});
        fields.push_back({utf8("ship_address"), shipping->address});
    }
    ApiRequest req = ApiRequest::form(path("pay_order_with_balance"), fields);
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<NoData>> CustomerApi::activate() {
    ApiRequest req = ApiRequest::form(path("activate"), {});
    co_return co_await callNone(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::addQuotaPack(QString sku) {
    ApiRequest req = ApiRequest::form(path("quota_pack"), {{utf8("sku"), sku}});
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::topupRequest(Money amount) {
    // Written out in full because this path lies outside kBase, as does the one in submitTicket;
    // path() would put "/api/v1/customer/" in front.
    ApiRequest req = ApiRequest::form(utf8("/api/topup_request"),
                                                             {{utf8("amount"), amount.text()},
                                                              {utf8("method"), utf8("wechat")}});
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::getAutoRenew() {
    ApiRequest req = ApiRequest::get(path("auto_renew"));
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::setAutoRenew(bool on) {
    ApiRequest req = ApiRequest::form(path("auto_renew"),
                                                             {{utf8("auto_renew"), on ? utf8("1") : utf8("0")}});
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::changePassword(QString oldPassword, QString newPassword) {
    ApiRequest req = ApiRequest::form(path("change_password"),
                                                             {{utf8("old_password"), oldPassword},
                                                              {utf8("new_password"), newPassword}});
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<KycStatus>> CustomerApi::kycStatus() {
    co_return co_await call<KycStatus>(m_client, ApiRequest::get(path("kyc/status")), &KycStatus::fromJson);
}

QCoro::Task<Result<JsonObject>> CustomerApi::kycSubmit(JsonObject fields) {
    // The body is JSON here, not a form, so values keep their JSON types and nesting.
    ApiRequest req = ApiRequest::json(path("kyc/submit"), fields);
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::kycUpload(QString filePath, QString fileName) {
    // Checked here so an unreadable file fails before any request; the content itself is streamed
    // from disk while sending, never read into memory whole.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw ApiError(ApiError::Kind::local, utf8("无法读取文件：%1").arg(fileName));
    // Closed again at once: the part carries only filePath, so the file must stay in place until
    // the request has finished.
    file.close();
    MultipartPart part{"entity_doc", fileName, uploadType(fileName), {}, filePath};
    std::vector<MultipartPart> parts;
    parts.push_back(std::move(part));
    ApiRequest req = ApiRequest::multipartForm(path("kyc/upload"), std::move(parts));
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<ConnectionProfile>> CustomerApi::profile(QString deviceId) {
    ApiRequest req = ApiRequest::get(path("profile"), {{utf8("device_id"), deviceId}});
    co_return co_await call<ConnectionProfile>(m_client, std::move(req), &ConnectionProfile::fromJson);
}

QCoro::Task<Result<JsonObject>> CustomerApi::verifyEgress(QString deviceId, QString observedIp) {
    ApiRequest req = ApiRequest::form(path("verify_egress"),
                                                             {{utf8("device_id"), deviceId},
                                                              {utf8("observed_ip"), observedIp}});
    co_return co_await callObject(m_client, std::move(req));
}

// reduceMyDevice runs inside the parser, so its ModelError for data that is not an object takes
// the same way as one from DeviceInfo::fromJson.
QCoro::Task<Result<DeviceInfo>> CustomerApi::myDevice() {
    co_return co_await call<DeviceInfo>(m_client, ApiRequest::get(path("my_device")),
                                        [](const json &raw) { return DeviceInfo::fromJson(reduceMyDevice(raw)); });
}

QCoro::Task<Result<JsonObject>> CustomerApi::appDevices() {
    ApiRequest req = ApiRequest::get(path("app_devices"));
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::appDeviceRemove(qint64 id) {
    ApiRequest req = ApiRequest::form(path("app_devices/remove"), {{utf8("id"), QString::number(id)}});
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::logoutInstance(QString deviceId) {
    ApiRequest req = ApiRequest::form(path("app/logout_instance"), {{utf8("device_id"), deviceId}});
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::notifications() {
    ApiRequest req = ApiRequest::get(path("notifications"));
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::notificationRead(QString id) {
    ApiRequest req = ApiRequest::form(path("notifications/read"), {{utf8("id"), id}});
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<JsonObject>> CustomerApi::securityLog() {
    ApiRequest req = ApiRequest::get(path("security_log"));
    co_return co_await callObject(m_client, std::move(req));
}

QCoro::Task<Result<NoData>> CustomerApi::submitTicket(QString content) {
    ApiRequest req = ApiRequest::form(utf8("/api/ticket"), {{utf8("content"), content}});
    co_return co_await callNone(m_client, std::move(req));
}

} // namespace tavro
