// Does anything leave the machine outside the tunnel? The whole test runs in a network namespace
// of its own ("the customer's machine"), wired to a second one ("the ISP") by two veth pairs: the
// uplink, and `tavro-tun` standing in for the core's TUN adapter. The ISP counts what arrives on
// each. The real client machinery (connection service, runner, fake core, nftables guard) goes
// through every transition while canaries — from the client's own user and from an unprivileged
// one — try to reach documentation addresses past the tunnel. Root only: it makes namespaces and
// firewall tables; nothing of it is visible outside the namespaces it creates.
#include "api/api_client.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "fake_core_control.h"
#include "memory_secure_store.h"
#include "platform/firewall_guard.h"
#include "service/device_id.h"
#include "service/tunnel/connection_service.h"
#include "support/connection_timing.h"
#include "support/test_env.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tavro;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// Documentation addresses only: 192.0.2.0/24 the uplink, 198.51.100.0/24 the exit server and what
// lies behind the tunnel, 203.0.113.0/24 and 2001:db8:ff::/48 the rest of the internet.
const char *kServer = "198.51.100.7";
const int kServerPort = 443;
const char *kInternetV4 = "203.0.113.10";
const char *kInternetV6 = "2001:db8:ff::10";
const char *kResolver = "203.0.113.53";
const char *kBehindTunnel = "198.51.100.200";
const char *kLanHost = "192.0.2.10";
const char *kLanResolver = "192.0.2.1";
// A printer on the home network: "允许访问局域网" is about the private ranges, so this one (and only
// this one) lies in 192.168.0.0/16, inside the namespaces.
const char *kPrivateLanHost = "192.168.77.10";
// The backend as the guard knows it (the client's own requests go to the fake backend on loopback).
const char *kBackend = "203.0.113.20";
const int kBackendPort = 8080;

bool g_isolated = false;

// One canary round from this process, every one from a fixed source port 40000-40099 so the ISP
// tells them from the core's own connections: UDP and TCP (80, 443, 853) to the internet over IPv4
// and IPv6, DNS over UDP and TCP to a public and a LAN resolver, UDP to a LAN host, TCP to the exit
// server's port without the core's mark, ICMP echo (as root), and UDP through the tunnel route.
void sendCanaries() {
    const auto send = [](int family, int type, const char *to, int port, int sourcePort) {
        const int fd = ::socket(family, type | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_storage from{}, dest{};
        socklen_t len;
        if (family == AF_INET6) {
            auto *f = reinterpret_cast<sockaddr_in6 *>(&from);
            auto *d = reinterpret_cast<sockaddr_in6 *>(&dest);
            f->sin6_family = d->sin6_family = AF_INET6;
            f->sin6_port = htons(quint16(sourcePort));
            d->sin6_port = htons(quint16(port));
            ::inet_pton(AF_INET6, to, &d->sin6_addr);
            len = sizeof(sockaddr_in6);
        } else {
            auto *f = reinterpret_cast<sockaddr_in *>(&from);
            auto *d = reinterpret_cast<sockaddr_in *>(&dest);
            f->sin_family = d->sin_family = AF_INET;
            f->sin_port = htons(quint16(sourcePort));
            d->sin_port = htons(quint16(port));
            ::inet_pton(AF_INET, to, &d->sin_addr);
            len = sizeof(sockaddr_in);
        }
        ::bind(fd, reinterpret_cast<sockaddr *>(&from), len);
        if (type == SOCK_DGRAM)
            ::sendto(fd, "canary", 6, 0, reinterpret_cast<sockaddr *>(&dest), len);
        else
            ::connect(fd, reinterpret_cast<sockaddr *>(&dest), len);
        ::usleep(20000);
        ::close(fd);
    };
    for (int i = 0; i < 3; ++i) {
        send(AF_INET, SOCK_DGRAM, kInternetV4, 40000, 40000 + i);
        send(AF_INET6, SOCK_DGRAM, kInternetV6, 40000, 40010 + i);
        send(AF_INET, SOCK_DGRAM, kResolver, 53, 40020 + i);
        send(AF_INET, SOCK_DGRAM, kBehindTunnel, 40000, 40030 + i);
        send(AF_INET, SOCK_STREAM, kInternetV4, 443, 40040 + i);
        send(AF_INET, SOCK_STREAM, kInternetV4, 80, 40043 + i);
        send(AF_INET, SOCK_STREAM, kInternetV4, 853, 40046 + i);
        send(AF_INET6, SOCK_STREAM, kInternetV6, 443, 40050 + i);
        send(AF_INET, SOCK_STREAM, kResolver, 53, 40053 + i);
        send(AF_INET, SOCK_DGRAM, kLanHost, 40000, 40056 + i);
        send(AF_INET, SOCK_DGRAM, kLanResolver, 53, 40059 + i);
        send(AF_INET, SOCK_STREAM, kServer, kServerPort, 40062 + i);
        // The private LAN host, from ports the ISP counts apart: a plain datagram and a name lookup.
        send(AF_INET, SOCK_DGRAM, kPrivateLanHost, 40000, 40100 + i);
        send(AF_INET, SOCK_DGRAM, kPrivateLanHost, 53, 40103 + i);
        // The backend: permitted for the client's user (root here) only.
        send(AF_INET, SOCK_STREAM, kBackend, kBackendPort, (::geteuid() == 0 ? 41000 : 41005) + i);
    }
    // ICMP echo needs a raw socket: root only.
    if (const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMP); fd >= 0) {
        const unsigned char echo[8] = {8, 0, 0xf7, 0xfe, 0, 1, 0, 0}; // type 8, checksum over the 8 bytes
        sockaddr_in to{};
        to.sin_family = AF_INET;
        ::inet_pton(AF_INET, kInternetV4, &to.sin_addr);
        for (int i = 0; i < 3; ++i)
            ::sendto(fd, echo, sizeof echo, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        ::close(fd);
    }
}

struct Counts {
    qint64 leaked = 0; // canaries that reached the ISP past the tunnel
    qint64 dns = 0;    // name lookups that reached the ISP past the tunnel
    qint64 tunnel = 0; // canaries that went through the tunnel
    qint64 server = 0; // the core's own connections to the exit server
    qint64 backendOwn = 0;   // the client's user to the backend
    qint64 backendOther = 0; // another user to the backend
    qint64 lan = 0;          // datagrams that reached the private LAN host (not its DNS: that is `dns`)
    Counts operator-(const Counts &o) const {
        return {leaked - o.leaked, dns - o.dns, tunnel - o.tunnel, server - o.server, backendOwn - o.backendOwn,
                backendOther - o.backendOther, lan - o.lan};
    }
};

QString run(const QString &command, int *exitCode = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(20000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}


} // namespace

class TestLeakGuard : public QObject {
    Q_OBJECT
    const QString m_isp = QStringLiteral("tavro-leak-isp-%1").arg(::getpid());
    std::unique_ptr<test::TestEnv> m_env;
    std::unique_ptr<test::FakeCoreEnv> m_core;
    fakes::FakeBackend m_backend;
    std::shared_ptr<fakes::MemorySecureStore> m_store = std::make_shared<fakes::MemorySecureStore>();
    std::shared_ptr<TokenStorage> m_tokens = std::make_shared<TokenStorage>(m_store);
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<CustomerApi> m_api;
    std::shared_ptr<DeviceIdStore> m_ids = std::make_shared<DeviceIdStore>(m_store);
    std::unique_ptr<ConnectionService> m_svc;

    QString isp(const QString &command, int *exitCode = nullptr) {
        return run(QStringLiteral("ip netns exec %1 %2").arg(m_isp, command), exitCode);
    }

    Counts counts() {
        const QString text = isp(QStringLiteral("nft -j list counters table inet count"));
        Counts c;
        const json j = json::parse(text.toStdString(), nullptr, false);
        if (!j.is_object())
            return c;
        for (const json &item : j.value("nftables", json::array())) {
            if (!item.contains("counter"))
                continue;
            const json &counter = item["counter"];
            const std::string name = counter.value("name", "");
            const qint64 packets = counter.value("packets", qint64(0));
            if (name == "leaked") c.leaked = packets;
            else if (name == "dns") c.dns = packets;
            else if (name == "tunnel") c.tunnel = packets;
            else if (name == "server") c.server = packets;
            else if (name == "backend_own") c.backendOwn = packets;
            else if (name == "backend_other") c.backendOther = packets;
            else if (name == "lan") c.lan = packets;
        }
        return c;
    }

    // Canaries from the client's own user and from `nobody`; what the ISP saw of them.
    Counts canaryRound(const char *state) {
        const Counts before = counts();
        sendCanaries();
        run(QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups '%1' --canary")
                .arg(QCoreApplication::applicationFilePath()));
        QTest::qWait(300);
        const Counts seen = counts() - before;
        // The closing table of a run: what arrived on the ISP's side in each state.
        qInfo("%-34s past the tunnel %3lld  dns %3lld  through the tunnel %3lld  LAN %3lld  backend: client %lld, other user %lld",
              state, seen.leaked, seen.dns, seen.tunnel, seen.lan, seen.backendOwn, seen.backendOther);
        return seen;
    }

    QString guardTable() { return run(QStringLiteral("nft list table inet tavro_guard 2>/dev/null")); }

    ConnectionService &makeService(bool guarded) {
        SingboxRunner::Timing rt = SingboxRunner::Timing::scaled(0.2);
        rt.clash.connectTimeoutMs = 600;
        rt.clash.receiveTimeoutMs = 800;
        ConnectionService::Settings settings;
        settings.guardEnabled = guarded;
        m_svc = std::make_unique<ConnectionService>(m_api.get(), m_ids, test::scaledConnectionTiming(), std::make_unique<SingboxRunner>(rt),
                                                    settings);
        return *m_svc;
    }

    void shutDown() {
        if (m_svc)
            QCoro::waitFor(m_svc->shutdown());
        m_svc.reset();
    }

    QList<qint64> corePids() {
        QList<qint64> pids;
        const QString dir = QFileInfo(m_env->supportDir() + QStringLiteral("/sidecar")).canonicalFilePath();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget().startsWith(dir + QLatin1Char('/')))
                pids << entry.toLongLong();
        return pids;
    }

    bool connectNow() {
        const auto result = QCoro::waitFor(m_svc->connect());
        if (!result.ok())
            qWarning() << "connect:" << result.msg();
        return result.ok();
    }

private slots:
    void initTestCase() {
        if (!g_isolated)
            QSKIP("needs root: builds network namespaces and nftables tables (CI runs it as root)");
        for (const char *tool : {"ip", "nft", "setpriv"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing (./run installs it)").arg(QLatin1String(tool))));
        int rc = 0;
        const QString setup = run(QStringLiteral(
            "set -e\n"
            "ip link set lo up\n"
            "ip netns add %1\n"
            "ip link add wan0 type veth peer name wan1 netns %1\n"
            "ip link add tavro-tun type veth peer name tun1 netns %1\n"
            "ip addr add 192.0.2.2/24 dev wan0\n"
            "ip addr add 192.168.77.2/24 dev wan0\n"
            "ip -6 addr add 2001:db8:1::2/64 dev wan0 nodad\n"
            "ip link set wan0 up\n"
            "ip addr add 172.19.0.1/30 dev tavro-tun\n"
            "ip link set tavro-tun up\n"
            "ip route add default via 192.0.2.1\n"
            "ip -6 route add default via 2001:db8:1::1\n"
            "ip route add 198.51.100.128/25 dev tavro-tun\n"
            "sysctl -qw net.ipv4.ip_local_port_range='50000 60000'\n"
            "ip netns exec %1 sh -c '\n"
            "  ip link set lo up\n"
            "  ip addr add 192.0.2.1/24 dev wan1\n"
            "  ip -6 addr add 2001:db8:1::1/64 dev wan1 nodad\n"
            "  ip addr add 192.0.2.10/24 dev wan1\n"
            "  ip addr add 192.168.77.10/24 dev wan1\n"
            "  ip link set wan1 up\n"
            "  ip addr add 172.19.0.2/30 dev tun1\n"
            "  ip link set tun1 up\n"
            "  ip route add local 203.0.113.0/24 dev lo\n"
            "  ip route add local 198.51.100.0/24 dev lo\n"
            "  ip -6 route add local 2001:db8:ff::/48 dev lo\n"
            "  nft -f - <<EOF\n"
            "table inet count {\n"
            "  counter leaked {}\n  counter dns {}\n  counter tunnel {}\n  counter server {}\n"
            "  counter backend_own {}\n  counter backend_other {}\n  counter lan {}\n"
            "  chain pre {\n"
            "    type filter hook prerouting priority -300; policy accept;\n"
            "    iifname \"wan1\" ip daddr %2 tcp dport %3 tcp sport 50000-60000 counter name server\n"
            "    iifname \"wan1\" meta l4proto { tcp, udp } th dport 53 counter name dns\n"
            "    iifname \"wan1\" meta l4proto { tcp, udp } th sport 40000-40099 counter name leaked\n"
            "    iifname \"wan1\" icmp type echo-request counter name leaked\n"
            "    iifname \"wan1\" tcp sport 41000-41004 counter name backend_own\n"
            "    iifname \"wan1\" tcp sport 41005-41009 counter name backend_other\n"
            "    iifname \"wan1\" ip daddr 192.168.77.10 udp sport 40100-40102 counter name lan\n"
            "    iifname \"tun1\" ip daddr %4 counter name tunnel\n"
            "  }\n"
            "}\n"
            "EOF\n"
            "'\n")
                                      .arg(m_isp, QLatin1String(kServer))
                                      .arg(kServerPort)
                                      .arg(QLatin1String(kBehindTunnel)),
                                  &rc);
        QVERIFY2(rc == 0, qPrintable(setup));

        // The network works without any guard: every kind of canary arrives where it was sent.
        const Counts open = canaryRound("no client (positive control)");
        QVERIFY2(open.leaked >= 60 && open.dns >= 12 && open.tunnel >= 6 && open.lan >= 3,
                 qPrintable(QStringLiteral("leaked %1 dns %2 tunnel %3 lan %4").arg(open.leaked).arg(open.dns).arg(open.tunnel).arg(open.lan)));

        m_env = std::make_unique<test::TestEnv>();
        m_core = std::make_unique<test::FakeCoreEnv>(m_env->root());
        QVERIFY(m_core->ok());
        qputenv("TAVRO_FAKE_DIAL_SERVER", "1");
        QVERIFY(m_backend.start());
        qputenv("TAVRO_BACKEND_URL", QStringLiteral("http://%1:%2").arg(QLatin1String(kBackend)).arg(kBackendPort).toUtf8());
        m_backend.setExitIp(QStringLiteral("45.77.10.20"));
        m_backend.setProfileServer(QString::fromLatin1(kServer), kServerPort);
        const auto pair = m_backend.issueTokens(QStringLiteral("13800000000"));
        QCoro::waitFor(m_tokens->saveTokens(pair.first, pair.second));
        ApiClient::Timing apiTiming;
        apiTiming.connect = 1500ms;
        apiTiming.receive = 5000ms; // above the heal test's delayed profile
        m_client = std::make_unique<ApiClient>(m_tokens, [] {}, apiTiming, QUrl(m_backend.baseUrl()));
        m_api = std::make_unique<CustomerApi>(*m_client);
    }

    // Without the guard the same connection leaks: the canaries measure something.
    void withoutGuardTrafficLeaks() {
        makeService(false);
        QVERIFY(connectNow());
        QVERIFY(canaryRound("connected, guard off (must leak)").leaked > 0);
        shutDown();
        QVERIFY(guardTable().isEmpty());
    }

    void connectedOnlyTheTunnelCarries() {
        makeService(true);
        QVERIFY(connectNow());
        QVERIFY(guardTable().contains(QStringLiteral("tavro-guard locked")));
        const Counts c = canaryRound("connected");
        QCOMPARE(c.leaked, 0);
        QCOMPARE(c.dns, 0);
        QVERIFY(c.backendOwn >= 3);
        QCOMPARE(c.backendOther, 0);
        QVERIFY(c.tunnel >= 6);
        QCOMPARE(c.lan, 0);
        // The core's own marked connection to the exit server passes.
        QVERIFY(counts().server > 0);
    }

    // "允许访问局域网" switched on while connected: the session heals onto it, after which the LAN
    // host is reached directly — but never a name server on the LAN — and nothing else leaves.
    void lanAllowedOnlyTheLanPasses() {
        const auto lanRulesAnd = [&](bool present) {
            return m_svc->status() == ConnStatus::connected && guardTable().contains(QStringLiteral("192.168.0.0/16")) == present;
        };
        m_svc->setAllowLan(true);
        QVERIFY(QTest::qWaitFor([&] { return lanRulesAnd(true); }, 20000));
        const Counts c = canaryRound("connected, LAN allowed");
        QVERIFY(c.lan >= 3);
        QCOMPARE(c.dns, 0);
        QCOMPARE(c.leaked, 0);
        QVERIFY(c.tunnel >= 6);
        QVERIFY(guardTable().contains(QStringLiteral("tavro-guard locked")));

        m_svc->setAllowLan(false);
        QVERIFY(QTest::qWaitFor([&] { return lanRulesAnd(false); }, 20000));
        QCOMPARE(canaryRound("connected, LAN no longer allowed").lan, 0);
    }

    void coreKilledNothingLeaks() {
        const QList<qint64> pids = corePids();
        QVERIFY(!pids.isEmpty());
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGKILL);
        QCOMPARE(canaryRound("core killed").leaked, 0);
        // The health check brings a fresh core; the guard held all along.
        QVERIFY(QTest::qWaitFor([&] { return m_svc->status() == ConnStatus::connected && corePids() != pids; }, 20000));
        const Counts c = canaryRound("reconnected after core kill");
        QCOMPARE(c.leaked, 0);
        QVERIFY(c.tunnel >= 6);
    }

    void healUnderWayNothingLeaks() {
        m_backend.setFault(QStringLiteral("/api/v1/customer/profile"), fakes::Fault::delayed(2500));
        auto repairing = m_svc->repair();
        QVERIFY(QTest::qWaitFor([&] { return m_svc->status() == ConnStatus::reconnecting; }, 5000));
        const Counts c = canaryRound("re-heal under way");
        QCOMPARE(c.leaked, 0);
        QCOMPARE(c.dns, 0);
        QVERIFY(QCoro::waitFor(std::move(repairing)).ok());
        m_backend.setFault(QStringLiteral("/api/v1/customer/profile"), fakes::Fault{});
        QCOMPARE(m_svc->status(), ConnStatus::connected);
    }

    void failedClosedBlocksTheTunnelToo() {
        m_backend.setFault(QStringLiteral("/api/v1/customer/profile"), fakes::Fault::html(502));
        // A heal already under way may still end well; the next repair cannot.
        QVERIFY(QTest::qWaitFor([&] { return !QCoro::waitFor(m_svc->repair()).ok(); }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return m_svc->status() == ConnStatus::error; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return guardTable().contains(QStringLiteral("tavro-guard blocked")); }, 5000));
        const Counts c = canaryRound("failed closed");
        QCOMPARE(c.leaked, 0);
        QCOMPARE(c.dns, 0);
        QCOMPARE(c.tunnel, 0);
        QVERIFY(c.backendOwn >= 3); // so that a reconnect can fetch a profile
        QCOMPARE(c.backendOther, 0);
        m_backend.setFault(QStringLiteral("/api/v1/customer/profile"), fakes::Fault{});
    }

    // The client dies (nothing of it runs its exit path): the kernel's rules hold on their own.
    void clientDiedNothingLeaks() {
        m_svc.reset(); // never shut down, like a killed process
        for (qint64 pid : corePids())
            ::kill(pid_t(pid), SIGKILL);
        QTest::qWait(100);
        QVERIFY(!guardTable().isEmpty());
        QCOMPARE(canaryRound("client killed").leaked, 0);
    }

    void restartStaysBlockedUntilUnlocked() {
        ConnectionService &svc = makeService(true);
        QCoro::waitFor(svc.restoreGuard());
        QVERIFY(svc.lockedOut());
        QCOMPARE(svc.status(), ConnStatus::error);
        QVERIFY(guardTable().contains(QStringLiteral("tavro-guard blocked")));
        const Counts c = canaryRound("restarted, blocked");
        QCOMPARE(c.leaked, 0);
        QVERIFY(c.backendOwn >= 3); // the last run's backend addresses, from its record
        QCOMPARE(c.backendOther, 0);

        QCoro::waitFor(svc.unlockGuard());
        QVERIFY(!svc.lockedOut());
        QCOMPARE(svc.status(), ConnStatus::disconnected);
        QVERIFY(guardTable().isEmpty());
        // Disconnected by the user's choice: traffic flows as without the client.
        QVERIFY(canaryRound("unlocked (positive control)").leaked > 0);
    }

    void disconnectLiftsTheGuardAndSignOutStopsTheCore() {
        QVERIFY(connectNow());
        QCOMPARE(canaryRound("connected before sign-out").leaked, 0);
        QCoro::waitFor(m_svc->endSession());
        QVERIFY(guardTable().isEmpty());
        QVERIFY(corePids().isEmpty());
        QVERIFY(!QFileInfo::exists(m_env->supportDir() + QStringLiteral("/sidecar/run_config.json")));
        shutDown();
    }

    void cleanupTestCase() {
        if (!g_isolated)
            return;
        shutDown();
        run(QStringLiteral("nft delete table inet tavro_guard 2>/dev/null; ip netns delete %1").arg(m_isp));
    }
};

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--canary") == 0) {
        sendCanaries();
        return 0;
    }
    // Everything below happens in a network namespace of this process's own.
    g_isolated = ::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0;
    QCoreApplication app(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestLeakGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_leak_guard.moc"
