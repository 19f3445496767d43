/*
 * Creates and owns the application's services, controllers and fetched backend values, each on
 * first request. An accessor pulls in what it depends on: connectionService asks for customerApi,
 * which asks for apiClient, which asks for tokenStorage. Callbacks that point the other way, such
 * as the forced logout from the API client to the auth controller, look up their target when they
 * run, so creation does not go in circles. refresh turns an event into provider names and
 * invalidates the value behind each name. The setters keep shared interface state and signal its
 * changes.
 */
#include "state/app_state.h"
#include "service/app_prefs.h"
#include "api/api_client.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "model/customer.h"
#include "model/device.h"
#include "model/kyc.h"
#include "model/order.h"
#include "model/quota.h"
#include "model/quota_history.h"
#include "model/wallet.h"
#include "service/device_id.h"
#include "state/auth_controller.h"
#include "state/conn_status_controller.h"

namespace tavro {
namespace {
// Returns a reference to the pointer, so the same function reads the slot and, on the left of an
// assignment, sets it. It starts as null.
AppState *&currentSlot() {
    static AppState *state = nullptr;
    return state;
}

// The fetch rule of the data providers: ok with data is the value; anything else is an error with
// the answer's msg, or "加载失败" when it has none.
template <typename T>
T requireData(const Result<T> &result) {
    if (result.ok() && result.hasData())
        return *result.data();
    throw FetchError(result.msg().isEmpty() ? QStringLiteral("加载失败") : result.msg());
}

// A failure is thrown inside the coroutine, so it reaches whoever awaits the task. The api pointer
// is only borrowed and has to outlive the task.
QCoro::Task<Customer> fetchMe(CustomerApi *api) { co_return requireData(co_await api->me()); }
QCoro::Task<Quota> fetchQuota(CustomerApi *api) { co_return requireData(co_await api->quota()); }
QCoro::Task<Wallet> fetchWallet(CustomerApi *api) { co_return requireData(co_await api->wallet()); }
QCoro::Task<DeviceInfo> fetchMyDevice(CustomerApi *api) { co_return requireData(co_await api->myDevice()); }
QCoro::Task<KycStatus> fetchKyc(CustomerApi *api) { co_return requireData(co_await api->kycStatus()); }

// Never an error from the backend's answer: without data the series is empty.
QCoro::Task<QuotaHistory> fetchQuotaHistory(CustomerApi *api) {
    const auto result = co_await api->quotaHistory();
    co_return result.hasData() ? *result.data() : QuotaHistory{};
}

// An ok answer without data is an empty list.
QCoro::Task<std::vector<OrderCard>> fetchOrders(CustomerApi *api) {
    const auto result = co_await api->orders();
    // requireData does not fit here: it would turn an ok answer without data into an error.
    if (result.ok())
        co_return result.hasData() ? *result.data() : std::vector<OrderCard>{};
    throw FetchError(result.msg().isEmpty() ? QStringLiteral("加载失败") : result.msg());
}
} // namespace

AppState::AppState(QObject *parent) : AppState(Options{}, parent) {}

AppState::AppState(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

// The controllers are deleted by hand because QObject deletes children in its own destructor,
// which runs after the members of this class, the services among them, are gone.
AppState::~AppState() {
    // Only the current state clears the slot, so destroying an older one does not unset a newer
    // one that took its place.
    if (currentSlot() == this)
        currentSlot() = nullptr;
    // Controllers first: they hold references into the services below.
    delete m_auth;
    delete m_connStatus;
    delete m_notifCenter;
    m_auth = nullptr;
    m_connStatus = nullptr;
    m_notifCenter = nullptr;
}

AppState *AppState::current() { return currentSlot(); }
void AppState::setCurrent(AppState *state) { currentSlot() = state; }

// Creation on first use takes no lock here or in the accessors below, so they have to be called
// from one thread.
std::shared_ptr<TokenStorage> AppState::tokenStorage() {
    if (!m_tokenStorage)
        m_tokenStorage = std::make_shared<TokenStorage>();
    return m_tokenStorage;
}

std::shared_ptr<DeviceIdStore> AppState::deviceIdStore() {
    if (!m_deviceIdStore)
        m_deviceIdStore = std::make_shared<DeviceIdStore>();
    return m_deviceIdStore;
}

ApiClient &AppState::apiClient() {
    if (!m_apiClient) {
        // The controller is looked up when the callback runs, not now.
        auto onForceLogout = [this] { authController()->forceLogout(); };
        m_apiClient = std::make_unique<ApiClient>(tokenStorage(), onForceLogout, ApiClient::Timing{}, m_options.backendUrl);
    }
    return *m_apiClient;
}

// The argument creates the client when needed, so callers may ask for the services in whatever
// order suits them.
CustomerApi &AppState::customerApi() {
    if (!m_customerApi)
        m_customerApi = std::make_unique<CustomerApi>(apiClient());
    return *m_customerApi;
}

UpdateService &AppState::updateService() {
    // The connection service is reached only inside the callback, so asking for the update service
    // does not create it; the hand-off does, if nothing has before.
    if (!m_updateService)
        // The hand-off stops this process's core before the updater starts.
        m_updateService = std::make_unique<UpdateService>(apiClient(), m_options.updateTiming,
                                                          [this] { return connectionService().singboxRunner().stopCore(); });
    return *m_updateService;
}

ConnectionService &AppState::connectionService() {
    if (!m_connectionService) {
        std::unique_ptr<SingboxRunner> runner;
        // Without a factory the runner stays null and is passed on like that.
        if (m_options.makeRunner)
            runner = m_options.makeRunner();
        m_connectionService = std::make_unique<ConnectionService>(
            &customerApi(), deviceIdStore(), m_options.connectionTiming.value_or(ConnectionService::Timing{}),
            std::move(runner), m_options.connectionSettings);
        // The preference is read once, when the service is created; a later change does not reach
        // the service through here.
        m_connectionService->setAllowLan(AppPrefs::allowLan());
    }
    return *m_connectionService;
}

AuthController *AppState::authController() {
    if (!m_auth)
        m_auth = new AuthController(*this);
    return m_auth;
}

ConnStatusController *AppState::connStatus() {
    if (!m_connStatus)
        m_connStatus = new ConnStatusController(connectionService());
    return m_connStatus;
}

NotifCenter *AppState::notifCenter() {
    // Both arguments are functions, so the notification center gets the update state as it is at
    // the time of each call, not as it was at creation.
    if (!m_notifCenter)
        m_notifCenter = new NotifCenter([this]() -> CustomerApi & { return customerApi(); },
                                        [this] { return hasAvailableUpdate(); }, m_options.notifTiming);
    return m_notifCenter;
}

Traffic AppState::traffic() {
    // The signal is connected on the first call, so samples sent earlier are not seen and that
    // call returns the initial value. The flag keeps later calls from connecting again, which
    // would emit trafficChanged twice for one sample.
    if (!m_trafficWired) {
        m_trafficWired = true;
        connect(&connectionService(), &ConnectionService::trafficChanged, this, [this](const Traffic &t) {
            m_traffic = t;
            emit trafficChanged();
        });
    }
    return m_traffic;
}

// The name is the one that refreshOrder and byName use for this value, so a rename has to be made
// in all three places. The same holds for the accessors below.
FetchedValue<Customer> &AppState::me() {
    if (!m_me)
        m_me = std::make_unique<FetchedValue<Customer>>(QStringLiteral("meProvider"), [this] { return fetchMe(&customerApi()); });
    return *m_me;
}

FetchedValue<Quota> &AppState::quota() {
    if (!m_quota)
        m_quota = std::make_unique<FetchedValue<Quota>>(QStringLiteral("quotaProvider"), [this] { return fetchQuota(&customerApi()); });
    return *m_quota;
}

FetchedValue<QuotaHistory> &AppState::quotaHistory() {
    if (!m_quotaHistory)
        m_quotaHistory = std::make_unique<FetchedValue<QuotaHistory>>(QStringLiteral("quotaHistoryProvider"),
                                                                      [this] { return fetchQuotaHistory(&customerApi()); });
    return *m_quotaHistory;
}

FetchedValue<Wallet> &AppState::wallet() {
    if (!m_wallet)
        m_wallet = std::make_unique<FetchedValue<Wallet>>(QStringLiteral("walletProvider"), [this] { return fetchWallet(&customerApi()); });
    return *m_wallet;
}

FetchedValue<DeviceInfo> &AppState::myDevice() {
    if (!m_myDevice)
        m_myDevice = std::make_unique<FetchedValue<DeviceInfo>>(QStringLiteral("myDeviceProvider"),
                                                                [this] { return fetchMyDevice(&customerApi()); });
    return *m_myDevice;
}

FetchedValue<std::vector<OrderCard>> &AppState::orders() {
    if (!m_orders)
        m_orders = std::make_unique<FetchedValue<std::vector<OrderCard>>>(QStringLiteral("ordersProvider"),
                                                                          [this] { return fetchOrders(&customerApi()); });
    return *m_orders;
}

FetchedValue<KycStatus> &AppState::kycStatus() {
    if (!m_kycStatus)
        m_kycStatus = std::make_unique<FetchedValue<KycStatus>>(QStringLiteral("kycStatusProvider"), [this] { return fetchKyc(&customerApi()); });
    return *m_kycStatus;
}

void AppState::setHomeTab(int tab) {
    if (tab == m_homeTab)
        return;
    // The old tab is kept for the signal, and the member changes first so that a slot reading the
    // state sees the new one. Going from 0 to 2 sends 0 and 2.
    const int previous = m_homeTab;
    m_homeTab = tab;
    emit homeTabChanged(previous, tab);
}

// A counter instead of a flag makes each entry a change: two entries in a row move it from 3 to 4
// to 5, and both are signalled.
void AppState::bumpAccountEnterTick() {
    ++m_accountEnterTick;
    emit accountEnterTickChanged();
}

// Repeating the pending action sends no signal; it has to be set to something else before the same
// action can signal again.
void AppState::setPendingAccountAction(const QString &action) {
    if (action == m_pendingAccountAction)
        return;
    m_pendingAccountAction = action;
    emit pendingAccountActionChanged();
}

void AppState::setAvailableUpdate(std::optional<UpdateInfo> update) {
    // All fields are compared, so the same version with changed notes still signals, while
    // clearing an update that is already absent does not.
    if (update == m_availableUpdate)
        return;
    m_availableUpdate = std::move(update);
    emit availableUpdateChanged();
}

// Without an update the map has no keys at all, which differs from an update whose texts are
// empty.
QVariantMap AppState::availableUpdateMap() const {
    if (!m_availableUpdate)
        return {};
    const UpdateInfo &u = *m_availableUpdate;
    return {{QStringLiteral("latest"), u.latest},     {QStringLiteral("latestBuild"), u.latestBuild},
            {QStringLiteral("url"), u.url},           {QStringLiteral("sha256"), u.sha256},
            {QStringLiteral("notes"), u.notes},       {QStringLiteral("mandatory"), u.mandatory}};
}

std::vector<QString> AppState::refreshOrder(Refresh event) {
    const QString me = QStringLiteral("meProvider"), quota = QStringLiteral("quotaProvider"),
                  history = QStringLiteral("quotaHistoryProvider"), wallet = QStringLiteral("walletProvider"),
                  device = QStringLiteral("myDeviceProvider"), orders = QStringLiteral("ordersProvider"),
                  kyc = QStringLiteral("kycStatusProvider");
    // There is no default case, so a compiler can warn when an event is added without a list. The
    // empty list below serves values outside the enum.
    switch (event) {
    case Refresh::AccountTabEntered: return {quota, wallet, me, device};
    // The history is reloaded on an explicit refresh and after a bought quota pack, but not on
    // entering the tab.
    case Refresh::AccountRefresh: return {me, wallet, quota, device, history};
    case Refresh::AccountCustomerRetry: return {me};
    case Refresh::AccountWalletRetry: return {wallet};
    case Refresh::ServiceStatusRetry: return {quota};
    case Refresh::QuotaPackBought: return {quota, wallet, history};
    case Refresh::OrdersRefresh:
    case Refresh::OrderActivated:
    case Refresh::NewOrderClosed:
    case Refresh::OrderPaid: return {orders};
    case Refresh::KycChanged: return {kyc};
    }
    return {};
}

// The accessors create a value that does not exist yet, so refresh may build one that nobody has
// read. An unknown name gives null, which refresh skips.
FetchedValueBase *AppState::byName(const QString &name) {
    if (name == QLatin1String("meProvider")) return &me();
    if (name == QLatin1String("quotaProvider")) return &quota();
    if (name == QLatin1String("quotaHistoryProvider")) return &quotaHistory();
    if (name == QLatin1String("walletProvider")) return &wallet();
    if (name == QLatin1String("myDeviceProvider")) return &myDevice();
    if (name == QLatin1String("ordersProvider")) return &orders();
    if (name == QLatin1String("kycStatusProvider")) return &kycStatus();
    return nullptr;
}

// The key stays taken until endOrderRequest. A caller that gets false must not end the request
// either, since that would release the key of the one still running.
bool AppState::beginOrderRequest(const QString &key) {
    if (m_orderRequests.contains(key))
        return false;
    m_orderRequests.insert(key);
    emit orderRequestsChanged();
    return true;
}

void AppState::endOrderRequest(const QString &key, bool succeeded) {
    // remove tells whether the key was held, so a second end for the same key emits nothing. The
    // key is gone before the signals go out, and a slot may begin it again.
    if (!m_orderRequests.remove(key))
        return;
    emit orderRequestsChanged();
    emit orderRequestEnded(key, succeeded);
}

// Works in the order of the list: QuotaPackBought invalidates the quota, then the wallet, then the
// history.
void AppState::refresh(Refresh event) {
    for (const QString &name : refreshOrder(event))
        if (FetchedValueBase *p = byName(name))
            p->invalidate();
}

} // namespace tavro
