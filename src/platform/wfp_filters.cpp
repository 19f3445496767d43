/*
 * Turns a guard policy into an ordered list of filter descriptions, and renders such a list as
 * text. filters() walks from the highest weight to the lowest; small builders make the conditions,
 * and add() repeats a rule once for each layer it applies to. The list for an active policy ends
 * with a block that has no conditions and weight 0, so it decides whatever no heavier filter
 * matched.
 */
#include "platform/wfp_filters.h"
#include <QStringList>

namespace tavro::platform::wfp {
namespace {
using Field = Condition::Field;

constexpr quint64 kTcp = 6;
constexpr quint64 kUdp = 17;
constexpr quint64 kIcmpV6 = 58;

// The order the Linux output chain reads in, as weights. The DNS block sits between the permits
// that may carry name resolution (loopback, the tunnel, our own endpoints) and the LAN permit,
// which never may.
constexpr quint8 kLoopbackWeight = 15;
constexpr quint8 kTunnelWeight = 14;
constexpr quint8 kServerWeight = 13;
constexpr quint8 kBackendWeight = 12;
constexpr quint8 kNetworkWeight = 11; // DHCP and neighbour discovery
// A resolver inside a LAN range matches both this block and the LAN permit; 10 beats 9, so the
// query is stopped even when the LAN is allowed.
constexpr quint8 kDnsBlockWeight = 10;
constexpr quint8 kLanWeight = 9;
constexpr quint8 kBlockAllWeight = 0;

const QList<Layer> kAllLayers{Layer::connectV4, Layer::connectV6, Layer::recvAcceptV4, Layer::recvAcceptV6};

// Members that a kind of condition does not use keep their defaults, so operator== treats two
// conditions built the same way as equal.
Condition numberIs(Field field, quint64 number) {
    Condition c;
    c.field = field;
    c.number = number;
    return c;
}

Condition programIs(const QString &program) {
    Condition c;
    c.field = Field::program;
    c.program = program;
    return c;
}

Condition remoteIs(const QHostAddress &address, int prefixLength) {
    Condition c;
    c.field = Field::remoteAddress;
    c.address = address;
    c.prefixLength = prefixLength;
    return c;
}

// An IPv4 peer written as an IPv4-mapped IPv6 address is classified at the IPv4 layers.
QHostAddress plain(const QHostAddress &address) {
    bool mapped = false;
    const quint32 v4 = address.protocol() == QAbstractSocket::IPv6Protocol ? address.toIPv4Address(&mapped) : 0;
    return mapped ? QHostAddress(v4) : address;
}

bool isV6(const QHostAddress &address) { return address.protocol() == QAbstractSocket::IPv6Protocol; }

// Appends in call order, so the order of the calls in filters() is the order of the list. A rule
// for four layers becomes four specs that differ only in `layer`.
void add(QList<FilterSpec> &out, const QString &name, const QList<Layer> &layers, Action action, quint8 weight,
         const QList<Condition> &conditions) {
    for (const Layer layer : layers)
        out << FilterSpec{name, layer, action, weight, conditions};
}

// One permit per endpoint, TCP and UDP alike (the exit may speak either), for `program` only. Our
// own connections start outbound, so the connect layers are enough.
void permitEndpoints(QList<FilterSpec> &out, const QString &name, quint8 weight, const QString &program,
                     const QList<guard::Endpoint> &endpoints) {
    if (program.isEmpty())
        return;
    for (const guard::Endpoint &e : endpoints) {
        // An entry without an address or port names no endpoint; it is skipped and the remaining
        // ones still get their permits.
        if (e.address.isNull() || e.port == 0)
            continue;
        const QHostAddress address = plain(e.address);
        const bool v6 = isV6(address);
        // The two protocol conditions are alternatives, while program, address and port must match
        // as well. The prefix covers the whole address (32 or 128 bits), so the permit reaches one
        // host and not its network.
        add(out, name, {v6 ? Layer::connectV6 : Layer::connectV4}, Action::permit, weight,
            {programIs(program), numberIs(Field::protocol, kTcp), numberIs(Field::protocol, kUdp),
             remoteIs(address, v6 ? 128 : 32), numberIs(Field::remotePort, e.port)});
    }
}

QString conditionText(const Condition &c) {
    switch (c.field) {
    case Field::loopback:
        return QStringLiteral("loopback");
    case Field::interfaceLuid:
        return QStringLiteral("interface=0x%1").arg(c.number, 0, 16);
    case Field::program:
        return QStringLiteral("program=\"%1\"").arg(c.program);
    case Field::protocol:
        return QStringLiteral("protocol=%1").arg(c.number);
    case Field::remoteAddress:
        return QStringLiteral("remote=%1/%2").arg(c.address.toString()).arg(c.prefixLength);
    case Field::remotePort:
        return QStringLiteral("remotePort=%1").arg(c.number);
    case Field::localPort:
        return QStringLiteral("localPort=%1").arg(c.number);
    case Field::icmpType:
        return QStringLiteral("icmpType=%1").arg(c.number);
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new field is not handled.
    return QString();
}
} // namespace

QList<FilterSpec> filters(const guard::Policy &p) {
    QList<FilterSpec> out;
    // No filters at all, not even the final block: mode none leaves traffic alone.
    if (p.mode == guard::Mode::none)
        return out;
    const QList<Layer> v4{Layer::connectV4, Layer::recvAcceptV4};
    const QList<Layer> v6{Layer::connectV6, Layer::recvAcceptV6};

    add(out, QStringLiteral("tavro permit loopback"), kAllLayers, Action::permit, kLoopbackWeight,
        {numberIs(Field::loopback, 0)});
    // Until the core made its adapter there is no LUID to name, and nothing may pass in its place.
    if (p.mode == guard::Mode::locked && p.tunLuid != 0)
        add(out, QStringLiteral("tavro permit tunnel"), kAllLayers, Action::permit, kTunnelWeight,
            {numberIs(Field::interfaceLuid, p.tunLuid)});
    permitEndpoints(out, QStringLiteral("tavro permit core to server"), kServerWeight, p.coreProgram, p.server);
    permitEndpoints(out, QStringLiteral("tavro permit client to backend"), kBackendWeight, p.clientProgram, p.backend);
    // DHCP clients use port 68 and servers 67. No program is named, so the permit holds for
    // whichever process does the exchange.
    add(out, QStringLiteral("tavro permit dhcp"), v4, Action::permit, kNetworkWeight,
        {numberIs(Field::protocol, kUdp), numberIs(Field::localPort, 68), numberIs(Field::remotePort, 67)});
    add(out, QStringLiteral("tavro permit dhcpv6"), v6, Action::permit, kNetworkWeight,
        {numberIs(Field::protocol, kUdp), numberIs(Field::localPort, 546), numberIs(Field::remotePort, 547)});
    // Types 133 to 136 are router solicitation and advertisement, then neighbour solicitation and
    // advertisement. Without them an IPv6 host cannot find its router or resolve link-layer
    // addresses, so even the permitted endpoints would be out of reach.
    add(out, QStringLiteral("tavro permit neighbour discovery"), v6, Action::permit, kNetworkWeight,
        {numberIs(Field::protocol, kIcmpV6), numberIs(Field::icmpType, 133), numberIs(Field::icmpType, 134),
         numberIs(Field::icmpType, 135), numberIs(Field::icmpType, 136)});
    // Name resolution outside the tunnel would tell the network where the customer goes.
    add(out, QStringLiteral("tavro block dns"), kAllLayers, Action::block, kDnsBlockWeight,
        {numberIs(Field::protocol, kTcp), numberIs(Field::protocol, kUdp), numberIs(Field::remotePort, 53),
         numberIs(Field::remotePort, 853)});
    if (p.allowLan) {
        // The ranges are split by family because a layer sees only one. Those of one family share
        // a single filter, since several remote addresses in it are alternatives.
        QList<Condition> lan4, lan6;
        for (const QString &range : guard::lanRanges()) {
            const auto [address, prefix] = QHostAddress::parseSubnet(range);
            (isV6(address) ? lan6 : lan4) << remoteIs(address, prefix);
        }
        add(out, QStringLiteral("tavro permit lan"), v4, Action::permit, kLanWeight, lan4);
        add(out, QStringLiteral("tavro permit lan"), v6, Action::permit, kLanWeight, lan6);
    }
    // With a tunnel LUID, no endpoints and no LAN the list holds 22 specs: loopback 4, tunnel 4,
    // DHCP 2, DHCPv6 2, neighbour discovery 2, DNS 4 and this block 4.
    add(out, QStringLiteral("tavro block all"), kAllLayers, Action::block, kBlockAllWeight, {});
    return out;
}

// The Windows guard builds its read-back comparison from these names, so each layer needs a
// distinct one.
QString layerName(Layer layer) {
    switch (layer) {
    case Layer::connectV4:
        return QStringLiteral("connectV4");
    case Layer::connectV6:
        return QStringLiteral("connectV6");
    case Layer::recvAcceptV4:
        return QStringLiteral("recvAcceptV4");
    case Layer::recvAcceptV6:
        return QStringLiteral("recvAcceptV6");
    }
    return QString();
}

QString describe(const QList<FilterSpec> &filters) {
    QString text;
    for (const FilterSpec &f : filters) {
        // The final block at the first layer, for example, reads: connectV4 block 0 "tavro block
        // all".
        QStringList parts{layerName(f.layer),
                          f.action == Action::permit ? QStringLiteral("permit") : QStringLiteral("block"),
                          QString::number(f.weight), QLatin1Char('"') + f.name + QLatin1Char('"')};
        for (const Condition &c : f.conditions)
            parts << conditionText(c);
        text += parts.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    return text;
}

} // namespace tavro::platform::wfp
