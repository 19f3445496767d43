#pragma once
// The access/refresh token pair in the per-user encrypted store.
#include "platform/platform.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace tavro {

class TokenStorage {
public:
    static constexpr const char *kAccessKey = "tavro_access_token";
    static constexpr const char *kRefreshKey = "tavro_refresh_token";

    // store null: the platform's secure store, looked up on each call.
    explicit TokenStorage(std::shared_ptr<platform::SecureStore> store = {});
    virtual ~TokenStorage() = default;

    virtual QCoro::Task<std::optional<QString>> readAccess();
    virtual QCoro::Task<std::optional<QString>> readRefresh();
    // Access first, then refresh.
    virtual QCoro::Task<> saveTokens(QString access, QString refresh);
    // Access first, then refresh.
    virtual QCoro::Task<> clear();
    // An access token is stored at all (an empty text counts).
    virtual QCoro::Task<bool> hasToken();

private:
    platform::SecureStore &store() const;
    std::shared_ptr<platform::SecureStore> m_store;
};

} // namespace tavro
