#pragma once
// The guard's policy as nftables text: one table of our own, replaced in one `nft -f -`
// transaction. Pure, so the rules can be read and tested as text.
#include "platform/firewall_guard.h"
#include <QString>

namespace tavro::platform::nft {

inline constexpr const char *kTable = "tavro_guard";

// The whole transaction for `policy`: create the table if missing, delete it, and (unless the mode
// is none) create it anew with the policy's chains. Debian 12's nft has no `destroy`, so the
// create-then-delete pair stands in for it.
QString script(const guard::Policy &policy);
// The transaction that removes our table whether or not it exists.
QString removeScript();

// What `nft list table inet tavro_guard` says is in force: the mode and digest the table carries
// in its comment, and how many rules each of its chains holds.
struct Listing {
    guard::Mode mode = guard::Mode::none;
    QString digest;
    int outputRules = 0;
    int forwardRules = 0;
};
Listing parseListing(const QString &text);
// What a correct application of `policy` lists as.
Listing expectedListing(const guard::Policy &policy);
bool operator==(const Listing &a, const Listing &b);

} // namespace tavro::platform::nft
