/*
 * Keeps one process-wide map from lower-cased host name to known address, guarded by a mutex;
 * lookups return copies, so no caller holds a reference into the map.
 */
#include "api/host_pins.h"
#include <QHash>
#include <mutex>

namespace tavro::hostpins {
namespace {
std::mutex g_mutex;
// Built on first use. Callers hold g_mutex for as long as they use the reference.
QHash<QString, QHostAddress> &table() {
    static QHash<QString, QHostAddress> pins;
    return pins;
}
} // namespace

void pin(const QString &host, const QHostAddress &address) {
    if (host.isEmpty() || address.isNull() || !QHostAddress(host).isNull())
        return; // an address needs no pin
    std::lock_guard lock(g_mutex);
    table().insert(host.toLower(), address);
}

void unpin(const QString &host) {
    std::lock_guard lock(g_mutex);
    table().remove(host.toLower());
}

std::optional<QHostAddress> pinned(const QString &host) {
    std::lock_guard lock(g_mutex);
    const auto it = table().constFind(host.toLower());
    if (it == table().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace tavro::hostpins
