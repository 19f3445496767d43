#pragma once
// Every customer operation of the backend: method, path, parameter encoding and payload conversion.
// Each sends exactly one request through ApiClient and yields a Result; a failure without an
// answer, or a payload that fails its conversion, is raised as ApiError.
#include "api/api_result.h"
#include "model/money.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

namespace tavro {

class ApiClient;
struct Customer;
struct LoginResult;
struct Quota;
struct QuotaHistory;
struct Wallet;
struct OrderCard;
struct KycStatus;
struct DeviceInfo;
struct ConnectionProfile;

// Where a hardware order's device is sent; travels with its payment.
struct ShippingAddress {
    QString name;
    QString phone;
    QString address;
};

class CustomerApi {
public:
    explicit CustomerApi(ApiClient &client) : m_client(client) {}

    // Stores the token pair (even empty texts) before answering when the result is ok with data.
    QCoro::Task<Result<LoginResult>> login(QString phone, QString password);
    // contactAccount absent: the field is not sent at all. agreed_version is always "V0.1".
    QCoro::Task<Result<JsonObject>> registerAccount(QString name, QString phone, QString password,
                                                    QString contactType,
                                                    std::optional<QString> contactAccount);
    QCoro::Task<Result<Customer>> me();
    QCoro::Task<Result<Quota>> quota();
    QCoro::Task<Result<QuotaHistory>> quotaHistory(); // days=30
    QCoro::Task<Result<Wallet>> wallet();
    QCoro::Task<Result<std::vector<OrderCard>>> orders();
    QCoro::Task<Result<JsonObject>> orderDetail(QString orderNo);
    QCoro::Task<Result<JsonObject>> createOrder(QString newPlan, QString term);
    // With a shipping address, also ship_name, ship_phone and ship_address.
    QCoro::Task<Result<JsonObject>> payOrderWithBalance(QString orderNo, std::optional<ShippingAddress> shipping = std::nullopt);
    QCoro::Task<Result<NoData>> activate();
    QCoro::Task<Result<JsonObject>> addQuotaPack(QString sku);
    // amount sent as plain fixed-point text (100 -> "100", 12.5 -> "12.50"); method "wechat".
    QCoro::Task<Result<JsonObject>> topupRequest(Money amount);
    QCoro::Task<Result<JsonObject>> getAutoRenew();
    QCoro::Task<Result<JsonObject>> setAutoRenew(bool on); // "1" / "0"
    QCoro::Task<Result<JsonObject>> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<Result<KycStatus>> kycStatus();
    QCoro::Task<Result<JsonObject>> kycSubmit(JsonObject fields);
    // One file part "entity_doc" read from filePath, sent as fileName. Throws ApiError(local)
    // before any request when the file cannot be read.
    QCoro::Task<Result<JsonObject>> kycUpload(QString filePath, QString fileName);
    QCoro::Task<Result<ConnectionProfile>> profile(QString deviceId);
    QCoro::Task<Result<JsonObject>> verifyEgress(QString deviceId, QString observedIp);
    QCoro::Task<Result<DeviceInfo>> myDevice();
    QCoro::Task<Result<JsonObject>> appDevices();
    QCoro::Task<Result<JsonObject>> appDeviceRemove(qint64 id);
    QCoro::Task<Result<JsonObject>> logoutInstance(QString deviceId);
    QCoro::Task<Result<JsonObject>> notifications();
    QCoro::Task<Result<JsonObject>> notificationRead(QString id); // an identifier or "all"
    QCoro::Task<Result<JsonObject>> securityLog();
    QCoro::Task<Result<NoData>> submitTicket(QString content);

    ApiClient &client() const { return m_client; }

    // The device object myDevice converts, chosen from the answer's data (current_device, the
    // first of devices, device, or data itself) with masked_ip and active filled in.
    static nlohmann::json reduceMyDevice(const nlohmann::json &data);

private:
    ApiClient &m_client;
};

} // namespace tavro
