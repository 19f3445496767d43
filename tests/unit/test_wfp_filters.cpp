// The guard's policy as WFP filters: what each mode lets through and what it holds, read from the
// filters' conditions and weights (never their names), over modes, LAN, tunnel and address family.
#include "platform/wfp_filters.h"
#include <QSet>
#include <QtTest>
#include <algorithm>

using namespace tavro::platform;
using wfp::Action;
using wfp::FilterSpec;
using wfp::Layer;
using Field = wfp::Condition::Field;

// Works purely on the list of filters that wfp::filters returns for a policy; nothing is installed
// in the system. Each filter is sorted into a kind by the conditions it carries, and the tests
// then check how many of each kind a layer has, their actions and how their weights rank. A second
// table pins down the exact endpoints opened for each program, and the last test ties the text
// description to the list. The metatype lets a whole policy be a table column.
Q_DECLARE_METATYPE(tavro::platform::guard::Policy)

namespace {
// Two different paths, so that each program permit can be traced to the core or to the client.
const QString kCore = QStringLiteral("C:\\Program Files\\Tavro Valdor\\sing-box.exe");
const QString kClient = QStringLiteral("C:\\Program Files\\Tavro Valdor\\tavro.exe");
// Outgoing and incoming connections for both address families. The checks run on each layer in
// turn, so a filter forgotten on one of them fails.
const QList<Layer> kLayers{Layer::connectV4, Layer::connectV6, Layer::recvAcceptV4, Layer::recvAcceptV6};

guard::Endpoint ep(const char *address, quint16 port) { return {QHostAddress(QString::fromLatin1(address)), port}; }

// A tunLuid of 0 means there is no tunnel yet. Unless a row says otherwise, the backend is one
// IPv4 endpoint.
guard::Policy policy(guard::Mode mode, bool allowLan, quint64 tunLuid, QList<guard::Endpoint> server,
                     QList<guard::Endpoint> backend = {ep("203.0.113.10", 443)}) {
    guard::Policy p;
    p.mode = mode;
    p.allowLan = allowLan;
    p.tunLuid = tunLuid;
    p.server = std::move(server);
    p.backend = std::move(backend);
    p.coreProgram = kCore;
    p.clientProgram = kClient;
    return p;
}

// WFP joins conditions on the same field with OR and those on different fields with AND. The
// returned list is thus the set of values the filter accepts for that field, and an empty list
// means the field is not restricted at all.
QList<wfp::Condition> conditionsOf(const FilterSpec &f, Field field) {
    QList<wfp::Condition> out;
    for (const wfp::Condition &c : f.conditions)
        if (c.field == field)
            out << c;
    return out;
}
bool has(const FilterSpec &f, Field field) { return !conditionsOf(f, field).isEmpty(); }
// Sorted, so that {853, 53} and {53, 853} compare equal. Duplicates are kept, so a condition given
// twice still fails a comparison.
QList<quint64> numbers(const FilterSpec &f, Field field) {
    QList<quint64> out;
    for (const wfp::Condition &c : conditionsOf(f, field))
        out << c.number;
    std::sort(out.begin(), out.end());
    return out;
}

// What a filter is for, told by what it matches.
enum class Kind { catchAll, loopback, tunnel, program, dnsBlock, lan, network };
// The first match wins, so the order matters. A program permit also carries an address and a port,
// and has to be recognised before the DNS and LAN tests could claim it. The action plays no part
// here, so callers check it themselves.
Kind kind(const FilterSpec &f) {
    // A filter without conditions matches all traffic on its layer.
    if (f.conditions.isEmpty())
        return Kind::catchAll;
    if (has(f, Field::loopback))
        return Kind::loopback;
    if (has(f, Field::interfaceLuid))
        return Kind::tunnel;
    if (has(f, Field::program))
        return Kind::program;
    if (numbers(f, Field::remotePort).contains(53))
        return Kind::dnsBlock;
    if (has(f, Field::remoteAddress))
        return Kind::lan;
    // What remains is only held to the general rules on weight, action and single hosts.
    return Kind::network;
}

QList<FilterSpec> select(const QList<FilterSpec> &fs, Layer layer, Kind k) {
    QList<FilterSpec> out;
    for (const FilterSpec &f : fs)
        if (f.layer == layer && kind(f) == k)
            out << f;
    return out;
}

// "<layer> <address>#<port>" for every permit of `program`, sorted.
QStringList endpointsOf(const QList<FilterSpec> &fs, const QString &program) {
    QStringList out;
    for (const FilterSpec &f : fs) {
        const auto programs = conditionsOf(f, Field::program);
        if (programs.size() != 1 || programs[0].program != program)
            continue;
        // Each address is paired with each port, and the prefix length is part of the text: a
        // permit widened from /32 to /24 would no longer match the expected line. A permit without
        // an address or a port yields no line.
        for (const wfp::Condition &a : conditionsOf(f, Field::remoteAddress))
            for (const quint64 port : numbers(f, Field::remotePort))
                out << QStringLiteral("%1 %2/%3#%4")
                           .arg(wfp::layerName(f.layer), a.address.toString())
                           .arg(a.prefixLength)
                           .arg(port);
    }
    // Plain text order, so all connectV4 lines come before the connectV6 ones. The expected lists
    // are written in that order.
    out.sort();
    return out;
}
} // namespace

class WfpFiltersTest : public QObject {
    Q_OBJECT
private slots:
    void modes_data() {
        QTest::addColumn<guard::Policy>("policy");
        using M = guard::Mode;
        const QList<guard::Endpoint> v4{ep("198.51.100.7", 443)};
        const QList<guard::Endpoint> v6{ep("2001:db8::7", 8443)};
        QTest::newRow("none with everything set") << policy(M::none, true, 42, v4);
        QTest::newRow("locked, v4 server, lan, tunnel") << policy(M::locked, true, 42, v4);
        // This LUID needs more than 32 bits. Cut to 32 it would come back as 1, and the comparison
        // of interface numbers would fail.
        QTest::newRow("locked, v6 server, no lan, tunnel") << policy(M::locked, false, 0x2a00000001ull, v6);
        QTest::newRow("locked before the tunnel exists") << policy(M::locked, true, 0, v4);
        QTest::newRow("locked, both families, no backend") << policy(M::locked, false, 42, v4 + v6, {});
        // The LUID is still 42 here, but blocked mode must not turn it into a tunnel permit.
        QTest::newRow("blocked with a tunnel left over") << policy(M::blocked, true, 42, v4);
        QTest::newRow("blocked, v6 server, no lan") << policy(M::blocked, false, 0, v6);
    }
    void modes() {
        QFETCH(guard::Policy, policy);
        const QList<FilterSpec> fs = wfp::filters(policy);
        // No mode means no filters, not even the catch-all, however much of the policy is filled
        // in. The checks below expect a catch-all, so the row ends here.
        if (policy.mode == guard::Mode::none) {
            QVERIFY(fs.isEmpty());
            return;
        }
        // A tunnel permit needs both locked mode and a LUID: locked with 0 and blocked with 42
        // each expect none.
        const bool tunnel = policy.mode == guard::Mode::locked && policy.tunLuid != 0;
        for (const Layer layer : kLayers) {
            const QString where = wfp::layerName(layer);
            QList<FilterSpec> onLayer;
            std::copy_if(fs.begin(), fs.end(), std::back_inserter(onLayer),
                         [&](const FilterSpec &f) { return f.layer == layer; });

            // Whatever nothing permits is blocked: one catch-all, below every other filter.
            const auto catchAll = select(fs, layer, Kind::catchAll);
            QCOMPARE(catchAll.size(), 1);
            QCOMPARE(catchAll[0].action, Action::block);
            for (const FilterSpec &f : onLayer) {
                QVERIFY2(f.weight <= 15, qPrintable(where)); // a WFP weight range
                // Strictly greater, because a permit level with the catch-all would not be sure to
                // come first.
                if (kind(f) != Kind::catchAll)
                    QVERIFY2(f.weight > catchAll[0].weight, qPrintable(where + QLatin1Char(' ') + f.name));
            }

            // Name resolution is held everywhere but inside the tunnel, loopback and our own
            // endpoints: every permit outranks the DNS block except the LAN's.
            const auto dns = select(fs, layer, Kind::dnsBlock);
            QCOMPARE(dns.size(), 1);
            QCOMPARE(dns[0].action, Action::block);
            // Ports 53 and 853 are plain DNS and DNS over TLS; protocols 6 and 17 are TCP and UDP.
            QCOMPARE(numbers(dns[0], Field::remotePort), (QList<quint64>{53, 853}));
            QCOMPARE(numbers(dns[0], Field::protocol), (QList<quint64>{6, 17}));
            for (const FilterSpec &f : onLayer) {
                if (f.action != Action::permit)
                    continue;
                // The higher weight is decided first. With the LAN permit below the block, a query
                // to a router's port 53 is stopped while its other ports stay reachable.
                if (kind(f) == Kind::lan)
                    QVERIFY2(f.weight < dns[0].weight, qPrintable(where));
                else
                    QVERIFY2(f.weight > dns[0].weight, qPrintable(where + QLatin1Char(' ') + f.name));
            }

            QCOMPARE(select(fs, layer, Kind::loopback).size(), 1);
            const auto tunnels = select(fs, layer, Kind::tunnel);
            QCOMPARE(tunnels.size(), tunnel ? 1 : 0);
            for (const FilterSpec &f : tunnels) {
                QCOMPARE(f.action, Action::permit);
                QCOMPARE(numbers(f, Field::interfaceLuid), QList<quint64>{policy.tunLuid});
            }
            // Allowing the LAN takes one permit on each layer, incoming ones included.
            QCOMPARE(select(fs, layer, Kind::lan).size(), policy.allowLan ? 1 : 0);
        }

        // The LAN permits name the private ranges, for any port and program but never their DNS.
        QStringList lan;
        for (const FilterSpec &f : fs) {
            if (kind(f) != Kind::lan)
                continue;
            QCOMPARE(f.action, Action::permit);
            // No port condition means any port, which is why DNS has to be held back by weight and
            // not by this filter.
            QVERIFY(!has(f, Field::remotePort) && !has(f, Field::localPort) && !has(f, Field::program));
            for (const wfp::Condition &c : conditionsOf(f, Field::remoteAddress)) {
                // A layer sees one address family only, so a range of the other family placed
                // there could never match.
                QCOMPARE(c.address.protocol() == QAbstractSocket::IPv6Protocol,
                         f.layer == Layer::connectV6 || f.layer == Layer::recvAcceptV6);
                lan << c.address.toString() + QLatin1Char('/') + QString::number(c.prefixLength);
            }
        }
        QStringList ranges = policy.allowLan ? guard::lanRanges() : QStringList();
        ranges.sort();
        // The same range appears on the outgoing and the incoming layer of its family, so repeats
        // are dropped before comparing with the list of ranges.
        lan.removeDuplicates();
        lan.sort();
        QCOMPARE(lan, ranges);

        // The programs' permits: their program, TCP or UDP, one host and one port; nothing else
        // opens a single host, to every program.
        for (const FilterSpec &f : fs) {
            if (kind(f) == Kind::program) {
                QCOMPARE(f.action, Action::permit);
                QCOMPARE(conditionsOf(f, Field::program).size(), 1);
                QCOMPARE(conditionsOf(f, Field::remoteAddress).size(), 1);
                QCOMPARE(conditionsOf(f, Field::remotePort).size(), 1);
                QCOMPARE(numbers(f, Field::protocol), (QList<quint64>{6, 17}));
                QVERIFY(!has(f, Field::interfaceLuid) && !has(f, Field::localPort) && !has(f, Field::loopback));
            } else {
                // A full-length prefix, 32 bits for IPv4 or 128 for IPv6, names a single host.
                // Only filters tied to a program may do that.
                for (const wfp::Condition &c : conditionsOf(f, Field::remoteAddress))
                    QVERIFY2(c.prefixLength < (c.address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32),
                             qPrintable(f.name));
            }
        }
    }

    void programPermits_data() {
        QTest::addColumn<guard::Policy>("policy");
        QTest::addColumn<QStringList>("core");
        QTest::addColumn<QStringList>("client");
        using M = guard::Mode;
        const QStringList backend{QStringLiteral("connectV4 203.0.113.10/32#443")};
        QTest::newRow("v4 and v6 server")
            << policy(M::locked, false, 42, {ep("198.51.100.7", 443), ep("2001:db8::7", 8443)})
            << QStringList{QStringLiteral("connectV4 198.51.100.7/32#443"),
                           QStringLiteral("connectV6 2001:db8::7/128#8443")}
            << backend;
        // The backend endpoints are given IPv6 first, but the expected lines are sorted and so
        // start with IPv4.
        QTest::newRow("blocked keeps both programs' permits")
            << policy(M::blocked, true, 42, {ep("198.51.100.7", 443)},
                      {ep("2001:db8::10", 443), ep("203.0.113.11", 8080)})
            << QStringList{QStringLiteral("connectV4 198.51.100.7/32#443")}
            << QStringList{QStringLiteral("connectV4 203.0.113.11/32#8080"),
                           QStringLiteral("connectV6 2001:db8::10/128#443")};
        QTest::newRow("v4-mapped server at the v4 layer")
            << policy(M::locked, false, 42, {ep("::ffff:198.51.100.7", 443)})
            << QStringList{QStringLiteral("connectV4 198.51.100.7/32#443")} << backend;
        QTest::newRow("endpoints without address or port dropped")
            << policy(M::locked, false, 42, {guard::Endpoint{QHostAddress(), 443}, ep("198.51.100.7", 0)})
            << QStringList() << backend;
        // An empty path must drop the permit altogether: a filter without a program condition
        // would open the endpoint to every program.
        guard::Policy noCore = policy(M::locked, false, 42, {ep("198.51.100.7", 443)});
        noCore.coreProgram.clear();
        QTest::newRow("no core program, no server permit") << noCore << QStringList() << backend;
        guard::Policy noClient = policy(M::locked, false, 42, {ep("198.51.100.7", 443)});
        noClient.clientProgram.clear();
        QTest::newRow("no client program, no backend permit")
            << noClient << QStringList{QStringLiteral("connectV4 198.51.100.7/32#443")} << QStringList();
    }
    void programPermits() {
        QFETCH(guard::Policy, policy);
        QFETCH(QStringList, core);
        QFETCH(QStringList, client);
        const QList<FilterSpec> fs = wfp::filters(policy);
        // The whole list is compared, so an extra host, port or layer fails too. All expected
        // lines are on the connect layers, which means the programs get no incoming permits.
        QCOMPARE(endpointsOf(fs, kCore), core);
        QCOMPARE(endpointsOf(fs, kClient), client);
        // Only the two programs are ever named.
        for (const FilterSpec &f : fs)
            for (const wfp::Condition &c : conditionsOf(f, Field::program))
                QVERIFY(c.program == kCore || c.program == kClient);
    }

    void describeGivesOneLinePerFilter() {
        QVERIFY(wfp::describe({}).isEmpty());
        const QList<FilterSpec> fs =
            wfp::filters(policy(guard::Mode::locked, true, 42, {ep("198.51.100.7", 443), ep("2001:db8::7", 443)}));
        // Skipping empty parts keeps a final line break from counting as one more line.
        const QStringList lines = wfp::describe(fs).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), fs.size());
        // Line i must describe filter i, so the text keeps the order of the list.
        for (qsizetype i = 0; i < fs.size(); ++i) {
            QVERIFY2(lines[i].startsWith(wfp::layerName(fs[i].layer) + QLatin1Char(' ')), qPrintable(lines[i]));
            QVERIFY2(lines[i].contains(QLatin1Char('"') + fs[i].name + QLatin1Char('"')), qPrintable(lines[i]));
        }
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size()); // no two filters read alike
        // The path must appear as it is, with single backslashes and no escaping.
        QVERIFY(wfp::describe(fs).contains(QLatin1String("program=\"") + kCore + QLatin1Char('"')));
    }
};

// No application object is created; these tests need no event loop.
QTEST_APPLESS_MAIN(WfpFiltersTest)
#include "test_wfp_filters.moc"
