/*
 * Turns a guard policy into an nftables script and reads a table listing back into a summary that
 * can be compared with it. chains() is the single source of the rules: script() prints them and
 * expectedListing() counts them, so each list entry must stay exactly one rule. The table's
 * comment carries the mode and the policy digest, which parseListing() recovers.
 */
#include "platform/nft_rules.h"
#include <QRegularExpression>
#include <QStringList>

namespace tavro::platform::nft {
namespace {
QString quoted(const QString &name) {
    // Interface names are at most 15 characters of a restricted set; anything else is dropped
    // rather than passed into the rules text.
    QString safe;
    for (const QChar c : name)
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
            safe += c;
    return QLatin1Char('"') + safe.left(15) + QLatin1Char('"');
}

QString family(const QHostAddress &a) {
    return a.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("ip6") : QStringLiteral("ip");
}

// One accept per endpoint, TCP and UDP alike (the exit may speak either), behind `who`.
void permitEndpoints(QStringList &rules, const QString &who, const QList<guard::Endpoint> &endpoints) {
    for (const guard::Endpoint &e : endpoints) {
        // An endpoint without an address or port yields no rule, so under the drop policy it stays
        // closed.
        if (e.address.isNull() || e.port == 0)
            continue;
        rules << QStringLiteral("%1 %2 daddr %3 meta l4proto { tcp, udp } th dport %4 accept")
                     .arg(who, family(e.address), e.address.toString())
                     .arg(e.port);
    }
}

struct Chains {
    QStringList output;
    QStringList forward;
};

// Order matters, as the first matching accept or reject decides within the chain. The listed
// endpoints are therefore reachable even on port 53 or 853, ahead of the name resolution reject.
Chains chains(const guard::Policy &p) {
    Chains c;
    const bool tunnel = p.mode == guard::Mode::locked;
    const QString tun = quoted(p.tunInterface);
    c.output << QStringLiteral("oifname \"lo\" accept");
    if (tunnel)
        c.output << QStringLiteral("oifname %1 accept").arg(tun);
    // Server endpoints open only to packets carrying the core's mark, backend endpoints only to
    // sockets of the client's user. The mark is padded to eight hex digits: 255 becomes
    // 0x000000ff.
    permitEndpoints(c.output, QStringLiteral("meta mark 0x%1").arg(p.coreMark, 8, 16, QLatin1Char('0')), p.server);
    permitEndpoints(c.output, QStringLiteral("meta skuid %1").arg(p.clientUid), p.backend);
    c.output << QStringLiteral("udp sport 68 udp dport 67 accept")
             << QStringLiteral("udp sport 546 udp dport 547 accept")
             << QStringLiteral("icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, "
                               "nd-neighbor-advert } accept");
    // Name resolution outside the tunnel would tell the network where the customer goes.
    c.output << QStringLiteral("meta l4proto { tcp, udp } th dport { 53, 853 } reject");
    // Placed after the port 53 and 853 reject, so a resolver on the local network stays out of
    // reach even when LAN traffic is allowed.
    if (p.allowLan) {
        QStringList v4, v6;
        // Only IPv6 ranges contain a colon, and nftables needs each family in its own set.
        for (const QString &r : guard::lanRanges())
            (r.contains(QLatin1Char(':')) ? v6 : v4) << r;
        c.output << QStringLiteral("ip daddr { %1 } accept").arg(v4.join(QStringLiteral(", ")))
                 << QStringLiteral("ip6 daddr { %1 } accept").arg(v6.join(QStringLiteral(", ")));
    }
    // An explicit reject lets programs fail at once, where the chain's drop policy would leave
    // them waiting for a timeout.
    c.output << QStringLiteral("reject with icmpx type admin-prohibited");
    // In other modes the forward chain has no rules, so its drop policy stops all forwarded
    // traffic.
    if (tunnel)
        c.forward << QStringLiteral("iifname %1 accept").arg(tun) << QStringLiteral("oifname %1 accept").arg(tun);
    return c;
}

QString comment(const guard::Policy &p) {
    return QStringLiteral("tavro-guard %1 %2").arg(guard::modeName(p.mode), p.digest());
}

QString preamble() {
    return QStringLiteral("table inet %1\ndelete table inet %1\n").arg(QLatin1String(kTable));
}
} // namespace

QString removeScript() { return preamble(); }

// The whole text belongs in one nft run: the old table is deleted and the new one created in a
// single transaction, leaving no gap without rules.
QString script(const guard::Policy &policy) {
    if (policy.mode == guard::Mode::none)
        return removeScript();
    const Chains c = chains(policy);
    QString text = preamble();
    text += QStringLiteral("table inet %1 {\n\tcomment \"%2\"\n").arg(QLatin1String(kTable), comment(policy));
    text += QStringLiteral("\tchain output {\n\t\ttype filter hook output priority filter; policy drop;\n");
    for (const QString &r : c.output)
        text += QStringLiteral("\t\t") + r + QLatin1Char('\n');
    text += QStringLiteral("\t}\n\tchain forward {\n\t\ttype filter hook forward priority filter; policy drop;\n");
    for (const QString &r : c.forward)
        text += QStringLiteral("\t\t") + r + QLatin1Char('\n');
    text += QStringLiteral("\t}\n}\n");
    return text;
}

Listing expectedListing(const guard::Policy &policy) {
    if (policy.mode == guard::Mode::none)
        return {};
    const Chains c = chains(policy);
    return {policy.mode, policy.digest(), int(c.output.size()), int(c.forward.size())};
}

// Without a tavro-guard comment naming a known mode, the result is the default Listing, equal to
// what expectedListing() gives for mode none.
Listing parseListing(const QString &text) {
    Listing l;
    static const QRegularExpression commentRe(QStringLiteral("comment \"tavro-guard (\\w+) ([0-9a-f]+)\""));
    const auto m = commentRe.match(text);
    if (!m.hasMatch())
        return l;
    const auto mode = guard::modeFromName(m.captured(1));
    if (!mode)
        return l;
    l.mode = *mode;
    l.digest = m.captured(2);
    // Points at the counter of the chain being read, and is null outside the output and forward
    // chains. Within them each line counts as a rule, except blank lines and the "type" line that
    // also holds the policy.
    int *counting = nullptr;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("chain ")))
            counting = line.startsWith(QLatin1String("chain output")) ? &l.outputRules
                       : line.startsWith(QLatin1String("chain forward")) ? &l.forwardRules
                                                                         : nullptr;
        else if (line == QLatin1String("}"))
            counting = nullptr;
        else if (counting && !line.isEmpty() && !line.startsWith(QLatin1String("type ")))
            ++*counting;
    }
    return l;
}

bool operator==(const Listing &a, const Listing &b) {
    return a.mode == b.mode && a.digest == b.digest && a.outputRules == b.outputRules &&
           a.forwardRules == b.forwardRules;
}

} // namespace tavro::platform::nft
