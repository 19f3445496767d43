#pragma once
// The one state container of the process: every shared object and value, each created on first
// use. Services and controllers live for the process; fetched account data is discarded when no
// screen watches it; a few plain values (tab, account-entry tick, pending account action, update
// offer) survive sign-out.
#include "model/customer.h"
#include "model/device.h"
#include "model/kyc.h"
#include "model/order.h"
#include "model/quota.h"
#include "model/quota_history.h"
#include "model/wallet.h"
#include "service/tunnel/connection_service.h"
#include "service/update_service.h"
#include "state/auth_controller.h"
#include "state/conn_status_controller.h"
#include "state/fetched_value.h"
#include "state/notif_center.h"
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class ApiClient;
class CustomerApi;
class DeviceIdStore;
class TokenStorage;

class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int homeTab READ homeTab WRITE setHomeTab NOTIFY homeTabChanged)
    Q_PROPERTY(int accountEnterTick READ accountEnterTick NOTIFY accountEnterTickChanged)
    Q_PROPERTY(QString pendingAccountAction READ pendingAccountAction WRITE setPendingAccountAction NOTIFY pendingAccountActionChanged)
    Q_PROPERTY(bool hasAvailableUpdate READ hasAvailableUpdate NOTIFY availableUpdateChanged)
    Q_PROPERTY(QVariantMap availableUpdate READ availableUpdateMap NOTIFY availableUpdateChanged)
    Q_PROPERTY(tavro::AuthController *auth READ authController CONSTANT)
    Q_PROPERTY(tavro::ConnStatusController *connStatus READ connStatus CONSTANT)
    Q_PROPERTY(tavro::NotifCenter *notifCenter READ notifCenter CONSTANT)
    Q_PROPERTY(tavro::FetchedValueBase *me READ meBase CONSTANT)
    Q_PROPERTY(tavro::FetchedValueBase *quota READ quotaBase CONSTANT)
    Q_PROPERTY(tavro::FetchedValueBase *quotaHistory READ quotaHistoryBase CONSTANT)
    Q_PROPERTY(tavro::FetchedValueBase *wallet READ walletBase CONSTANT)
    Q_PROPERTY(tavro::FetchedValueBase *myDevice READ myDeviceBase CONSTANT)
    Q_PROPERTY(tavro::FetchedValueBase *orders READ ordersBase CONSTANT)
    Q_PROPERTY(tavro::FetchedValueBase *kycStatus READ kycStatusBase CONSTANT)
public:
    // What makes the data providers fetch again; each event invalidates its providers in order.
    enum class Refresh {
        AccountTabEntered,    // quota, wallet, me, myDevice
        AccountRefresh,       // me, wallet, quota, myDevice, quotaHistory
        AccountCustomerRetry, // me
        AccountWalletRetry,   // wallet
        ServiceStatusRetry,   // quota
        QuotaPackBought,      // quota, wallet, quotaHistory
        OrdersRefresh,        // orders
        OrderActivated,       // orders
        NewOrderClosed,       // orders
        KycChanged,           // kycStatus
        OrderPaid,            // orders: a paid order never keeps its "去付款"
    };
    Q_ENUM(Refresh)

    // The home screen's tabs, in the navigation bar's order (QML names them AppState.Connection …).
    enum class HomeTab { Connection = 0, Account = 1, Orders = 2, Kyc = 3 };
    Q_ENUM(HomeTab)

    // Construction-time choices for tests and development; the product uses the defaults.
    struct Options {
        QUrl backendUrl; // empty: BuildConfig::backendUrl()
        std::optional<ConnectionService::Timing> connectionTiming;
        std::function<std::unique_ptr<SingboxRunner>()> makeRunner; // null: the service's own
        ConnectionService::Settings connectionSettings;
        NotifCenter::Timing notifTiming;
        UpdateService::Timing updateTiming;
    };

    explicit AppState(QObject *parent = nullptr);
    explicit AppState(Options options, QObject *parent = nullptr);
    ~AppState() override;

    // The container the user interface runs in (set by the composition root or a test).
    static AppState *current();
    static void setCurrent(AppState *state);

    // Services and clients (created on first use, kept for the process).
    std::shared_ptr<TokenStorage> tokenStorage();
    std::shared_ptr<DeviceIdStore> deviceIdStore();
    ApiClient &apiClient();
    CustomerApi &customerApi();
    UpdateService &updateService();
    ConnectionService &connectionService();
    // The service when something has created it, else null (the process's end stops nothing then).
    ConnectionService *connectionServiceIfCreated() const { return m_connectionService.get(); }

    // Controllers.
    AuthController *authController();
    ConnStatusController *connStatus();
    NotifCenter *notifCenter();
    // The latest traffic figures of the connection service (zero until a first one arrives).
    Traffic traffic();

    // Fetched account data.
    FetchedValue<Customer> &me();
    FetchedValue<Quota> &quota();
    FetchedValue<QuotaHistory> &quotaHistory();
    FetchedValue<Wallet> &wallet();
    FetchedValue<DeviceInfo> &myDevice();
    FetchedValue<std::vector<OrderCard>> &orders();
    FetchedValue<KycStatus> &kycStatus();

    // Plain values. The home tab is the shell's index, a HomeTab.
    int homeTab() const { return m_homeTab; }
    void setHomeTab(int tab);
    void setHomeTab(HomeTab tab) { setHomeTab(int(tab)); }
    int accountEnterTick() const { return m_accountEnterTick; }
    void bumpAccountEnterTick();
    QString pendingAccountAction() const { return m_pendingAccountAction; }
    void setPendingAccountAction(const QString &action);
    const std::optional<UpdateInfo> &availableUpdate() const { return m_availableUpdate; }
    void setAvailableUpdate(std::optional<UpdateInfo> update);
    bool hasAvailableUpdate() const { return m_availableUpdate.has_value(); }
    QVariantMap availableUpdateMap() const;
    Q_INVOKABLE void dismissAvailableUpdate() { setAvailableUpdate(std::nullopt); }

    // Requests that change an order run once per key for the whole process ("pay:<order no>",
    // "create"): a page left and opened again shows the one in flight instead of sending another.
    bool orderRequestRunning(const QString &key) const { return m_orderRequests.contains(key); }
    bool beginOrderRequest(const QString &key); // false when one is already running
    void endOrderRequest(const QString &key, bool succeeded);

    // The invalidation table in one place.
    Q_INVOKABLE void refresh(tavro::AppState::Refresh event);
    static std::vector<QString> refreshOrder(Refresh event); // provider names, in order

signals:
    void homeTabChanged(int previous, int current);
    void accountEnterTickChanged();
    void pendingAccountActionChanged();
    void availableUpdateChanged();
    void trafficChanged();
    void orderRequestsChanged();
    void orderRequestEnded(const QString &key, bool succeeded);

private:
    FetchedValueBase *meBase() { return &me(); }
    FetchedValueBase *quotaBase() { return &quota(); }
    FetchedValueBase *quotaHistoryBase() { return &quotaHistory(); }
    FetchedValueBase *walletBase() { return &wallet(); }
    FetchedValueBase *myDeviceBase() { return &myDevice(); }
    FetchedValueBase *ordersBase() { return &orders(); }
    FetchedValueBase *kycStatusBase() { return &kycStatus(); }
    FetchedValueBase *byName(const QString &name);

    Options m_options;
    std::shared_ptr<TokenStorage> m_tokenStorage;
    std::shared_ptr<DeviceIdStore> m_deviceIdStore;
    std::unique_ptr<ApiClient> m_apiClient;
    std::unique_ptr<CustomerApi> m_customerApi;
    std::unique_ptr<UpdateService> m_updateService;
    std::unique_ptr<ConnectionService> m_connectionService;
    AuthController *m_auth = nullptr;
    ConnStatusController *m_connStatus = nullptr;
    NotifCenter *m_notifCenter = nullptr;
    bool m_trafficWired = false;
    Traffic m_traffic{};

    std::unique_ptr<FetchedValue<Customer>> m_me;
    std::unique_ptr<FetchedValue<Quota>> m_quota;
    std::unique_ptr<FetchedValue<QuotaHistory>> m_quotaHistory;
    std::unique_ptr<FetchedValue<Wallet>> m_wallet;
    std::unique_ptr<FetchedValue<DeviceInfo>> m_myDevice;
    std::unique_ptr<FetchedValue<std::vector<OrderCard>>> m_orders;
    std::unique_ptr<FetchedValue<KycStatus>> m_kycStatus;

    int m_homeTab = 0;
    int m_accountEnterTick = 0;
    QString m_pendingAccountAction;
    std::optional<UpdateInfo> m_availableUpdate;
    QSet<QString> m_orderRequests;
};

using HomeTab = AppState::HomeTab;

} // namespace tavro
