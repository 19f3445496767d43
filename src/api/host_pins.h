#pragma once
// Host names the client reaches by an address it already knows. While the firewall guard holds
// traffic, name lookups outside the tunnel are refused, yet a heal must still reach the backend:
// requests to a pinned host go to its pinned address, with the name kept for the Host header and
// the TLS certificate check.
#include <QHostAddress>
#include <QString>
#include <optional>

namespace tavro::hostpins {

void pin(const QString &host, const QHostAddress &address);
void unpin(const QString &host);
std::optional<QHostAddress> pinned(const QString &host);

} // namespace tavro::hostpins
