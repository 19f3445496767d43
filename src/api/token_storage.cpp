/*
 * Keeps two tokens under fixed keys in a secure store, either the one given or the platform's;
 * every operation goes through store() and awaits it.
 */
#include "api/token_storage.h"

namespace tavro {

TokenStorage::TokenStorage(std::shared_ptr<platform::SecureStore> store) : m_store(std::move(store)) {}

platform::SecureStore &TokenStorage::store() const {
    return m_store ? *m_store : *platform::Platform::get().secureStore;
}

QCoro::Task<std::optional<QString>> TokenStorage::readAccess() {
    co_return co_await store().read(QString::fromLatin1(kAccessKey));
}

QCoro::Task<std::optional<QString>> TokenStorage::readRefresh() {
    co_return co_await store().read(QString::fromLatin1(kRefreshKey));
}

// The writes run one after the other: if the first throws, the second is not started and the old
// refresh token stays.
QCoro::Task<> TokenStorage::saveTokens(QString access, QString refresh) {
    co_await store().write(QString::fromLatin1(kAccessKey), access);
    co_await store().write(QString::fromLatin1(kRefreshKey), refresh);
}

QCoro::Task<> TokenStorage::clear() {
    co_await store().remove(QString::fromLatin1(kAccessKey));
    co_await store().remove(QString::fromLatin1(kRefreshKey));
}

QCoro::Task<bool> TokenStorage::hasToken() {
    const auto access = co_await readAccess();
    co_return access.has_value();
}

} // namespace tavro
