/*
 * Holds the platform-neutral part of the firewall guard: names for the modes, a digest that
 * identifies a policy, the private address ranges, and the guard object shared by the process.
 * That object is created by the platform's factory on first request, or replaced by an injected
 * one, with one mutex covering both.
 */
#include "platform/firewall_guard.h"
#include <QCryptographicHash>
#include <QStringList>
#include <mutex>

namespace tavro::platform {
namespace guard {

QString modeName(Mode mode) {
    switch (mode) {
    case Mode::locked:
        return QStringLiteral("locked");
    case Mode::blocked:
        return QStringLiteral("blocked");
    case Mode::none:
        break;
    }
    return QStringLiteral("none");
}

std::optional<Mode> modeFromName(const QString &name) {
    // Searches through modeName, so the spellings exist in one place; the match is exact, and
    // other text gives nothing.
    for (Mode m : {Mode::none, Mode::locked, Mode::blocked})
        if (modeName(m) == name)
            return m;
    return std::nullopt;
}

QString Policy::digest() const {
    QStringList parts{modeName(mode), tunInterface, allowLan ? QStringLiteral("lan") : QStringLiteral("nolan"),
                      QString::number(clientUid), QString::number(coreMark), coreProgram, clientProgram,
                      QString::number(tunLuid)};
    for (const auto *list : {&server, &backend}) {
        QStringList eps;
        for (const Endpoint &e : *list)
            eps << e.address.toString() + QLatin1Char('#') + QString::number(e.port);
        // Each list adds one part even when empty, so moving an endpoint from server to backend
        // changes the digest. Reordering endpoints within a list changes it too.
        parts << eps.join(QLatin1Char(','));
    }
    const QByteArray hash = QCryptographicHash::hash(parts.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256);
    // Sixteen hex digits keep 64 bits of the hash.
    return QString::fromLatin1(hash.toHex().left(16));
}

QStringList lanRanges() {
    return {QStringLiteral("10.0.0.0/8"),     QStringLiteral("172.16.0.0/12"), QStringLiteral("192.168.0.0/16"),
            QStringLiteral("169.254.0.0/16"), QStringLiteral("fe80::/10"),     QStringLiteral("fc00::/7")};
}

} // namespace guard

namespace {
std::mutex g_mutex;
std::shared_ptr<FirewallGuard> g_guard;
} // namespace

std::shared_ptr<FirewallGuard> firewallGuard() {
    std::lock_guard lock(g_mutex);
    if (!g_guard)
        g_guard = makeNativeFirewallGuard();
    return g_guard;
}

void setFirewallGuard(std::shared_ptr<FirewallGuard> guard) {
    std::lock_guard lock(g_mutex);
    g_guard = std::move(guard);
}

} // namespace tavro::platform
