// The guard's nftables text: what each mode permits, in what order, and that the kernel's own
// listing of an applied table reads back as the policy (as root, inside a private network
// namespace, so the machine's own firewall is never touched).
#include "platform/firewall_guard.h"
#include "platform/nft_rules.h"
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <unistd.h>

using namespace tavro::platform;
using guard::Mode;

Q_DECLARE_METATYPE(tavro::platform::guard::Mode)

namespace {
guard::Policy policy(Mode mode, bool lan = false) {
    guard::Policy p;
    p.mode = mode;
    p.server = {{QHostAddress(QStringLiteral("198.51.100.7")), 443}, {QHostAddress(QStringLiteral("2001:db8::7")), 8443}};
    p.backend = {{QHostAddress(QStringLiteral("203.0.113.20")), 443}};
    p.clientUid = 1000;
    p.allowLan = lan;
    return p;
}

QStringList outputRules(const QString &script) {
    QStringList rules;
    bool inOutput = false;
    for (const QString &raw : script.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("chain ")))
            inOutput = line.startsWith(QLatin1String("chain output"));
        else if (line == QLatin1String("}"))
            inOutput = false;
        else if (inOutput && !line.startsWith(QLatin1String("type ")))
            rules << line;
    }
    return rules;
}

int indexOf(const QStringList &rules, const QString &part) {
    for (int i = 0; i < rules.size(); ++i)
        if (rules[i].contains(part))
            return i;
    return -1;
}

// `nft -f -` then `nft list table` inside a namespace of its own; empty when that is not possible.
QString applyInPrivateNamespace(const QString &script, QString *error) {
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("nft"), {"/usr/sbin", "/sbin"}).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return {};
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("nft -f - && nft list table inet tavro_guard")});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(20000);
    *error = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QStringLiteral("FAILED");
}
} // namespace

class TestNftRules : public QObject {
    Q_OBJECT
private slots:
    void modes_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("lan");
        QTest::newRow("locked") << Mode::locked << false;
        QTest::newRow("locked, LAN allowed") << Mode::locked << true;
        QTest::newRow("blocked") << Mode::blocked << false;
        QTest::newRow("blocked, LAN allowed") << Mode::blocked << true;
    }
    void modes() {
        QFETCH(Mode, mode);
        QFETCH(bool, lan);
        const guard::Policy p = policy(mode, lan);
        const QString text = nft::script(p);
        const QStringList rules = outputRules(text);

        // The whole table is replaced in the one transaction, wherever it stood before.
        QVERIFY(text.startsWith(QStringLiteral("table inet tavro_guard\ndelete table inet tavro_guard\n")));
        QVERIFY(text.contains(QStringLiteral("comment \"tavro-guard %1 %2\"").arg(guard::modeName(mode), p.digest())));
        QVERIFY(text.contains(QStringLiteral("type filter hook output priority filter; policy drop;")));
        QVERIFY(text.contains(QStringLiteral("type filter hook forward priority filter; policy drop;")));

        // Only the locked tunnel carries traffic; blocked holds it as well.
        QCOMPARE(indexOf(rules, QStringLiteral("oifname \"tavro-tun\" accept")) >= 0, mode == Mode::locked);
        QCOMPARE(text.contains(QStringLiteral("iifname \"tavro-tun\" accept")), mode == Mode::locked);

        // The exit server for the core's marked sockets only, the backend for the client's user only.
        QVERIFY(rules.contains(QStringLiteral(
            "meta mark 0x00007476 ip daddr 198.51.100.7 meta l4proto { tcp, udp } th dport 443 accept")));
        QVERIFY(rules.contains(QStringLiteral(
            "meta mark 0x00007476 ip6 daddr 2001:db8::7 meta l4proto { tcp, udp } th dport 8443 accept")));
        QVERIFY(rules.contains(QStringLiteral(
            "meta skuid 1000 ip daddr 203.0.113.20 meta l4proto { tcp, udp } th dport 443 accept")));
        QCOMPARE(rules.filter(QStringLiteral("accept")).filter(QStringLiteral("daddr")).size(), lan ? 5 : 3);

        // Name resolution is refused before any LAN permit; everything else ends in a refusal.
        const int dns = indexOf(rules, QStringLiteral("th dport { 53, 853 } reject"));
        QVERIFY(dns > 0);
        QCOMPARE(indexOf(rules, QStringLiteral("10.0.0.0/8")) > dns, lan);
        QCOMPARE(indexOf(rules, QStringLiteral("fc00::/7")) > dns, lan);
        QCOMPARE(rules.last(), QStringLiteral("reject with icmpx type admin-prohibited"));
        QCOMPARE(rules.first(), QStringLiteral("oifname \"lo\" accept"));

        // What a correct application lists as.
        const nft::Listing expected = nft::expectedListing(p);
        QCOMPARE(expected.mode, mode);
        QCOMPARE(expected.outputRules, int(rules.size()));

        QString error;
        const QString listed = applyInPrivateNamespace(text, &error);
        if (listed.isEmpty())
            return; // the kernel check needs root; the text checks above stand alone
        QVERIFY2(listed != QStringLiteral("FAILED"), qPrintable(error));
        QVERIFY2(nft::parseListing(listed) == expected, qPrintable(listed));
    }

    void noneRemovesTheTable() {
        QCOMPARE(nft::script(policy(Mode::none)), nft::removeScript());
        QCOMPARE(nft::removeScript(), QStringLiteral("table inet tavro_guard\ndelete table inet tavro_guard\n"));
        QCOMPARE(nft::expectedListing(policy(Mode::none)), nft::Listing{});
    }

    void listingsThatAreNotOurs_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("another table") << QStringLiteral("table inet filter {\n\tchain output {\n\t}\n}\n");
        QTest::newRow("unknown mode") << QStringLiteral("table inet tavro_guard {\n\tcomment \"tavro-guard open 0123abcd\"\n}\n");
        QTest::newRow("error page") << QStringLiteral("<html>Error: No such file or directory</html>");
    }
    void listingsThatAreNotOurs() {
        QFETCH(QString, text);
        QCOMPARE(nft::parseListing(text).mode, Mode::none);
    }

    // Values that reach the rules text cannot add rules of their own.
    void interfaceNameStaysOneWord() {
        guard::Policy p = policy(Mode::locked);
        p.tunInterface = QStringLiteral("tun\" accept; oifname \"eth0");
        const QString text = nft::script(p);
        QVERIFY(!text.contains(QStringLiteral("eth0\"")));
        QVERIFY(text.contains(QStringLiteral("oifname \"tunacceptoifnam\" accept")));
    }

    void digestFollowsThePolicy() {
        const guard::Policy a = policy(Mode::locked);
        guard::Policy b = a;
        QCOMPARE(a.digest(), b.digest());
        QCOMPARE(a.digest().size(), 16);
        b.server.first().port = 444;
        QVERIFY(a.digest() != b.digest());
        b = a;
        b.mode = Mode::blocked;
        QVERIFY(a.digest() != b.digest());
    }
};

QTEST_GUILESS_MAIN(TestNftRules)
#include "test_nft_rules.moc"
