// The Linux watcher for wake-ups and network changes, against the real mechanisms: a mocked logind
// (python3-dbusmock) on a private system bus sends PrepareForSleep, and, as root, default routes
// come and go in a network namespace of this process's own.
#include "platform/network_events.h"
#include "support/mock_logind.h"
#include "support/test_env.h"
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>
#include <sched.h>
#include <unistd.h>

using namespace tavro;

namespace {
bool g_isolated = false;

int sh(const QString &command) {
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
}
} // namespace

class TestNetworkEvents : public QObject {
    Q_OBJECT
    test::TestEnv env;
    test::MockLogind logind{env.root()};

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QFAIL("dbus-daemon is missing (./run installs it)");
        QVERIFY2(logind.start(), "the mocked logind did not come up (python3-dbusmock is installed by ./run)");
        // Before anything opens the system bus: this process's "system bus" is the private one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", logind.address().toUtf8());
    }

    void wakeUpIsReported() {
        const auto events = platform::makeNativeNetworkEvents();
        QSignalSpy resumed(events.get(), &platform::NetworkEvents::resumed);
        QVERIFY(logind.prepareForSleep(true)); // going to sleep: nothing to check yet
        QVERIFY(logind.prepareForSleep(false));
        QTRY_COMPARE(resumed.size(), 1);
        QTest::qWait(200);
        QCOMPARE(resumed.size(), 1);
    }

    void defaultRouteChangesAreReported() {
        if (!g_isolated)
            QSKIP("needs root: changes routes in a network namespace of its own (CI runs it as root)");
        QCOMPARE(sh(QStringLiteral("ip link set lo up && "
                                   "ip link add uplink0 type veth peer name uplink1 && ip addr add 192.0.2.2/24 dev uplink0 && "
                                   "ip link set uplink1 up && ip link set uplink0 up && "
                                   "ip link add tavro-tun type veth peer name tun1 && ip addr add 172.19.0.1/30 dev tavro-tun && "
                                   "ip link set tun1 up && ip link set tavro-tun up")),
                 0);
        const auto events = platform::makeNativeNetworkEvents();
        QSignalSpy changed(events.get(), &platform::NetworkEvents::defaultRouteChanged);
        // Not default routes, or the tunnel's own: nothing.
        QCOMPARE(sh(QStringLiteral("ip route add 198.51.100.0/24 via 192.0.2.1 && ip route add default dev tavro-tun table 2022 && "
                                   "ip route add default dev tavro-tun metric 50")),
                 0);
        QTest::qWait(300);
        QCOMPARE(changed.size(), 0);
        // Another network: a default route comes, then goes.
        QCOMPARE(sh(QStringLiteral("ip route add default via 192.0.2.1 dev uplink0")), 0);
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(sh(QStringLiteral("ip route del default via 192.0.2.1 dev uplink0")), 0);
        QTRY_COMPARE(changed.size(), 2);
    }

};

int main(int argc, char **argv) {
    // As root, everything below happens in a network namespace of this process's own.
    g_isolated = ::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0;
    QCoreApplication app(argc, argv);
    TestNetworkEvents test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_network_events.moc"
