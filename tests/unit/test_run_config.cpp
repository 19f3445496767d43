// The run configuration: the template checked against what the core requires, the handshake
// validation, the substitutions and the written file.
#include "fake_core_control.h"
#include "model/profile.h"
#include "service/tunnel/run_config.h"
#include "support/test_env.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace tavro;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {
// Renders the run configuration from the real template or from small inline ones and checks the
// resulting JSON, the refusals and the file on disk. The complete profile built here is the common
// starting point: tests patch or erase single keys, pass it through ConnectionProfile::fromJson,
// and hand it to render or write. render works in memory, while write also needs an existing
// directory and a template path. Failures arrive as exceptions, which whatOf turns into text so
// that success and refusal can be compared alike.
json fullProfileJson() {
    return json{{"server", "203.0.113.7"},
                {"port", 443},
                {"uuid", "0f4c3e4a-5b8d-4c21-9f2e-6a1d7b3c9e10"},
                {"flow", "xtls-rprx-vision"},
                {"servername", "www.microsoft.com"},
                {"tls", true},
                {"reality", {{"publicKey", "dwrjY6KiAMPxKdlF7T4AWFXXBtsxeHCXtBQYeCOdZV4"}, {"shortId", "0123abcd"}}},
                {"clientFingerprint", "chrome"}};
}

// An unreadable template gives an empty string rather than a failure here;
// templateMeetsCoreRequirements checks for that before using the text.
QString templateText() {
    QFile f(test::FakeCoreControl::templatePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Returns a pointer into the list, so the list has to outlive it. Entries that are not objects are
// skipped, the first match wins, and null means that no entry has the tag.
const ojson *findTagged(const ojson &list, const std::string &tag) {
    for (const auto &item : list)
        if (item.is_object() && item.value("tag", "") == tag)
            return &item;
    return nullptr;
}

// An empty result means that nothing was thrown. Only std::exception and its descendants are
// caught.
QString whatOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
} // namespace

class TestRunConfig : public QObject {
    Q_OBJECT
private slots:
    // After filling, the template holds everything the core needs and nothing that leaks.
    void templateMeetsCoreRequirements() {
        const QString text = templateText();
        QVERIFY(!text.isEmpty());
        // Looking for the placeholders first shows that the template leaves these values open; the
        // matches further down could otherwise come from values fixed in the template.
        for (const char *placeholder : {"__SECRET_INJECTED_AT_RUNTIME__", "__SERVER__", "__SERVER_PORT__", "__UUID__",
                                        "__FLOW__", "__SERVER_NAME__", "__FINGERPRINT__", "__REALITY_PUBKEY__",
                                        "__REALITY_SHORTID__"})
            QVERIFY2(text.contains(QLatin1String(placeholder)), placeholder);

        const QString secret = runconfig::generateSecret();
        const ojson c = runconfig::render(text, secret, ConnectionProfile::fromJson(fullProfileJson()));
        QVERIFY(c.is_object());

        // Every outbound tag is unique; every reference points to an existing one.
        QStringList tags;
        // Collects the tags for the detour check further down as well. Using at() means that an
        // outbound without a tag fails the test too.
        for (const auto &o : c["outbounds"]) {
            const QString tag = QString::fromStdString(o.at("tag").get<std::string>());
            QVERIFY2(!tags.contains(tag), qPrintable(tag));
            tags << tag;
        }

        // TUN inbound: named tavro-tun, IPv4 addresses only, routes everything, strictly.
        const auto &inbounds = c.at("inbounds");
        QCOMPARE(inbounds.size(), 1u);
        const auto &tun = inbounds[0];
        QCOMPARE(tun.at("type"), "tun");
        QCOMPARE(tun.at("interface_name"), "tavro-tun");
        QVERIFY(!tun.at("address").empty());
        // An IPv6 literal always contains a colon and an IPv4 address with a prefix length never
        // does, so this one character separates them.
        for (const auto &a : tun.at("address"))
            QVERIFY2(!QString::fromStdString(a.get<std::string>()).contains(QLatin1Char(':')), "IPv6 address on the TUN");
        QCOMPARE(tun.at("auto_route"), true);
        QCOMPARE(tun.at("strict_route"), true);
        QVERIFY(!tun.contains("sniff")); // legacy inbound field; sniffing is a route action

        // to-proxy: VLESS with REALITY over uTLS, the port an integer.
        const ojson *proxy = findTagged(c["outbounds"], "to-proxy");
        QVERIFY(proxy);
        QCOMPARE(proxy->at("type"), "vless");
        QCOMPARE(proxy->at("server"), "203.0.113.7");
        // The type is checked before the value because get<int>() would also accept a
        // floating-point 443.0.
        QVERIFY(proxy->at("server_port").is_number_integer());
        QCOMPARE(proxy->at("server_port").get<int>(), 443);
        QCOMPARE(proxy->at("uuid"), "0f4c3e4a-5b8d-4c21-9f2e-6a1d7b3c9e10");
        QCOMPARE(proxy->at("flow"), "xtls-rprx-vision");
        const auto &tls = proxy->at("tls");
        QCOMPARE(tls.at("enabled"), true);
        QCOMPARE(tls.at("server_name"), "www.microsoft.com");
        QCOMPARE(tls.at("utls").at("enabled"), true);
        QCOMPARE(tls.at("utls").at("fingerprint"), "chrome");
        QCOMPARE(tls.at("reality").at("enabled"), true);
        QCOMPARE(tls.at("reality").at("public_key"), "dwrjY6KiAMPxKdlF7T4AWFXXBtsxeHCXtBQYeCOdZV4");
        QCOMPARE(tls.at("reality").at("short_id"), "0123abcd");

        // The selector over exactly to-proxy, block, direct; a fresh core routes direct.
        const ojson *selector = findTagged(c["outbounds"], "tavro-switch");
        QVERIFY(selector);
        QCOMPARE(selector->at("type"), "selector");
        // Array equality covers count and order, so an extra outbound or a swapped pair fails
        // here.
        QCOMPARE(selector->at("outbounds"), ojson({"to-proxy", "block", "direct"}));
        QCOMPARE(selector->at("default"), "direct");
        QCOMPARE(findTagged(c["outbounds"], "block")->at("type"), "block");
        QCOMPARE(findTagged(c["outbounds"], "direct")->at("type"), "direct");

        // Route: sniff first, then DNS hijacked into the core; everything else to the selector.
        const auto &route = c.at("route");
        QCOMPARE(route.at("final"), "tavro-switch");
        QCOMPARE(route.at("auto_detect_interface"), true);
        // Guards the two index accesses below. The positions matter: the DNS rule matches on the
        // protocol, which the sniff action before it has to detect.
        QVERIFY(route.at("rules").size() >= 2);
        QCOMPARE(route.at("rules")[0].at("action"), "sniff");
        QCOMPARE(route.at("rules")[1].at("action"), "hijack-dns");
        QCOMPARE(route.at("rules")[1].at("protocol"), "dns");

        // DNS: queries leave through the selector (a new-format server would dial direct), IPv4 only.
        const auto &dns = c.at("dns");
        QCOMPARE(dns.at("strategy"), "ipv4_only");
        const std::string finalDns = dns.at("final").get<std::string>();
        const ojson *remote = findTagged(dns.at("servers"), finalDns);
        QVERIFY(remote);
        QCOMPARE(remote->at("detour"), "tavro-switch");
        // Splits the servers in two: those with a detour must name an existing outbound, and those
        // without one are held to a narrower role.
        for (const auto &server : dns.at("servers")) {
            QVERIFY(server.contains("type")); // the 1.12 server format, not the legacy address form
            QVERIFY(!server.contains("address"));
            if (server.contains("detour")) {
                // Uses the tags gathered from the outbounds above, so a detour to a misspelled or
                // removed outbound is caught.
                QVERIFY(tags.contains(QString::fromStdString(server.at("detour").get<std::string>())));
                continue;
            }
            // A server without detour dials direct: it may only resolve the exit's own host name.
            const std::string tag = server.at("tag").get<std::string>();
            // The proxy's own host name has to be resolved before the tunnel exists, so it cannot
            // wait for a server reached through the proxy. That is the one use allowed for a
            // direct server.
            QCOMPARE(proxy->at("domain_resolver").at("server"), tag);
            // The nested defaults turn a missing resolver into an empty string, so this line
            // checks only that the direct server is not the general resolver; the line after the
            // loop requires the right one.
            QVERIFY(route.value("default_domain_resolver", ojson::object()).value("server", "") != tag);
        }
        QCOMPARE(route.at("default_domain_resolver").at("server"), finalDns);

        // Control API on loopback with this start's secret; no cache file to restore a selection.
        const auto &api = c.at("experimental").at("clash_api");
        QCOMPARE(api.at("external_controller"), "127.0.0.1:19090");
        QCOMPARE(QString::fromStdString(api.at("secret").get<std::string>()), secret);
        QVERIFY(!api.contains("cache_file"));
        QVERIFY(!api.contains("store_selected"));
        QVERIFY(!c.at("experimental").contains("cache_file"));
        for (const auto &o : c["outbounds"])
            QVERIFY2(o.at("type") != "dns", "legacy dns outbound");
    }

    void validationNamesMissingKeys_data() {
        // In a merge patch, null removes the key, and a nested object changes only the keys it
        // names.
        QTest::addColumn<QByteArray>("patch"); // JSON merge patch applied to the full profile
        QTest::addColumn<QString>("expected");
        QTest::newRow("complete") << QByteArray("{}") << QString();
        QTest::newRow("flow empty") << QByteArray(R"({"flow":""})") << QStringLiteral("flow");
        QTest::newRow("no flow, no reality") << QByteArray(R"({"flow":null,"reality":null})")
                                             << QStringLiteral("flow、reality.publicKey、reality.shortId");
        // Presence is what counts for the port: 0 is a number that was given, so it is not
        // reported.
        QTest::newRow("port 0 is present") << QByteArray(R"({"port":0})") << QString();
        // An empty text and an absent key are reported the same way.
        QTest::newRow("server empty, port absent") << QByteArray(R"({"server":"","port":null})")
                                                   << QStringLiteral("server、port");
        // Only shortId is patched; publicKey survives the merge and so is not in the expected
        // list.
        QTest::newRow("shortId empty text") << QByteArray(R"({"reality":{"shortId":""}})") << QStringLiteral("reality.shortId");
        QTest::newRow("reality not an object") << QByteArray(R"({"reality":"x"})")
                                               << QStringLiteral("reality.publicKey、reality.shortId");
        // With everything gone, the list shows its fixed order: the top-level keys first and the
        // two reality keys last, whatever the order in the profile.
        QTest::newRow("nothing") << QByteArray(R"({"server":null,"port":null,"uuid":null,"flow":null,"servername":null,"reality":null,"clientFingerprint":null})")
                                 << QStringLiteral("server、port、uuid、flow、servername、clientFingerprint、reality.publicKey、reality.shortId");
    }
    void validationNamesMissingKeys() {
        QFETCH(QByteArray, patch);
        QFETCH(QString, expected);
        json j = fullProfileJson();
        j.merge_patch(json::parse(patch.toStdString()));
        const auto profile = ConnectionProfile::fromJson(j);
        // The list is joined with the same separator that the error text uses, so one expected
        // string serves both checks.
        QCOMPARE(runconfig::missingHandshakeKeys(profile).join(QStringLiteral("、")), expected);
        // Runs render on the same profile to show that it refuses exactly when the list is not
        // empty. For the "flow empty" row the message ends in "flow"; for "complete" nothing is
        // thrown.
        const QString error = whatOf([&] { runconfig::render(templateText(), QStringLiteral("s"), profile); });
        QCOMPARE(error, expected.isEmpty() ? QString() : QStringLiteral("Bad state: profile 缺少握手键：") + expected);
    }

    void substitutionEdges() {
        json j = fullProfileJson();
        j["port"] = 0;
        // A short id may arrive as a number; the core's field is text, so 12345 has to come out as
        // "12345".
        j["reality"]["shortId"] = 12345;
        // With the camel-case key gone, the snake-case spelling has to be picked up. The value
        // differs from the usual "chrome", so a default cannot pass for it.
        j.erase("clientFingerprint");
        j["client_fingerprint"] = "firefox";
        const ojson c = runconfig::render(templateText(), QStringLiteral("ab"), ConnectionProfile::fromJson(j));
        const ojson *proxy = findTagged(c["outbounds"], "to-proxy");
        QCOMPARE(proxy->at("server_port"), 0);
        QCOMPARE(proxy->at("tls").at("reality").at("short_id"), "12345");
        QCOMPARE(proxy->at("tls").at("utls").at("fingerprint"), "firefox");
        // Searches the whole output for the placeholder shape, which also covers fields that are
        // not checked one by one.
        QVERIFY(!QString::fromStdString(c.dump()).contains(QRegularExpression(QStringLiteral("__[A-Z_]+__"))));
    }

    // Values go in as JSON text: a quote cannot end the string early and add keys of its own, and
    // placeholder text inside a value is not filled again.
    void profileValuesCannotInject() {
        json j = fullProfileJson();
        // Pasted between the template's quotes as it stands, this would end the server string
        // after evil.example and add server_port 1 and a key x. The checks below expect one
        // string, port 443 and no x.
        j["server"] = R"(evil.example","server_port":1,"x":"y)";
        // The backslash and the newline need JSON escapes. __FLOW__ would turn into the flow value
        // if the placeholders were replaced one after another over text already filled in.
        j["uuid"] = "back\\slash\nnew line __FLOW__";
        const ojson c = runconfig::render(templateText(), QStringLiteral("ab"), ConnectionProfile::fromJson(j));
        const ojson *proxy = findTagged(c["outbounds"], "to-proxy");
        QCOMPARE(proxy->at("server"), R"(evil.example","server_port":1,"x":"y)");
        QCOMPARE(proxy->at("server_port"), 443);
        QVERIFY(!proxy->contains("x"));
        QCOMPARE(proxy->at("uuid"), "back\\slash\nnew line __FLOW__");
    }

    void templateFaults_data() {
        QTest::addColumn<QString>("tpl");
        QTest::addColumn<QString>("errorPart");
        // The placeholder stands outside quotes, so the template is not valid JSON and has to be
        // refused.
        QTest::newRow("not JSON") << QStringLiteral(R"({"outbounds": [ __SERVER__ ]})") << QStringLiteral("parse error");
        // This one parses, but its root is an array, so it reaches the separate check on the root
        // type.
        QTest::newRow("not an object") << QStringLiteral(R"(["__SERVER__"])") << QStringLiteral("not a JSON object");
        // 0x1BB is 443 in hexadecimal. A port given as text is accepted only in decimal digits, so
        // even a correct number in this notation is refused.
        QTest::newRow("port not decimal")
            << QStringLiteral(R"({"outbounds":[{"tag":"to-proxy","server_port":"0x1BB"}]})") << QStringLiteral("server_port");
    }
    void templateFaults() {
        QFETCH(QString, tpl);
        QFETCH(QString, errorPart);
        const auto profile = ConnectionProfile::fromJson(fullProfileJson());
        // Only a part is compared, since the JSON library adds positions and details of its own to
        // its messages.
        QVERIFY(whatOf([&] { runconfig::render(tpl, QStringLiteral("s"), profile); }).contains(errorPart));
    }

    void portHandlingLeavesOtherFieldsAlone() {
        // Covers three cases at once: a to-proxy port that is already a number, a port placeholder
        // in another outbound, and an entry that is not an object.
        const QString tpl = QStringLiteral(
            R"({"outbounds":[{"tag":"to-proxy","server_port":8443},{"tag":"other","server_port":"__SERVER_PORT__"},"x"],"z":1})");
        const ojson c = runconfig::render(tpl, QStringLiteral("s"), ConnectionProfile::fromJson(fullProfileJson()));
        // 8443 is kept although the profile says 443, and the other outbound gets the text "443",
        // because only to-proxy has its port turned into a number. Comparing the dump also fixes
        // the key order.
        QCOMPARE(c.dump(), std::string(R"({"outbounds":[{"tag":"to-proxy","server_port":8443},{"tag":"other","server_port":"443"},"x"],"z":1})"));
    }

    void writesCompactPrivateFileInTemplateOrder() {
        test::TestEnv env;
        const QString dir = env.root() + QStringLiteral("/sidecar");
        QDir().mkpath(dir);
        QFile stale(dir + QStringLiteral("/run_config.json"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // Meant to be longer than the new configuration, so that a write without truncation would
        // leave x characters behind and the parse below would fail.
        stale.write(QByteArray(5000, 'x'));
        stale.close();
        // Readable by others on purpose: opening an existing file keeps its permissions, so
        // private ones have to be set explicitly or come with a new file.
        QFile::setPermissions(stale.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

        const QString secret = runconfig::generateSecret();
        const QString path = runconfig::write(dir, secret, ConnectionProfile::fromJson(fullProfileJson()),
                                              test::FakeCoreControl::templatePath());
        QCOMPARE(path, dir + QStringLiteral("/run_config.json"));
        const auto perms = QFile::permissions(path);
        QVERIFY(perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner));
        // The file holds the control secret, so neither group nor others may have any read or
        // write access.
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)));
        const QByteArray written = test::TestEnv::readFile(path);
        // No line breaks, and below no space after a colon: together these tell compact output
        // from indented output.
        QVERIFY(!written.contains('\n'));
        QVERIFY(!written.contains(": "));
        QVERIFY(written.startsWith(R"({"log":{"level":"info","timestamp":true},"dns":{)"));
        const ojson parsed = ojson::parse(written.toStdString());
        // Both sides are parsed as ordered_json, which keeps insertion order. Plain json sorts its
        // keys, so a changed order would go unnoticed.
        std::vector<std::string> keys, templateKeys;
        for (const auto &item : parsed.items())
            keys.push_back(item.key());
        const ojson tpl = ojson::parse(templateText().toStdString());
        for (const auto &item : tpl.items())
            templateKeys.push_back(item.key());
        QVERIFY(keys == templateKeys);
        QVERIFY(written.contains(secret.toLatin1()));
    }

    // "允许访问局域网": the private ranges leave the TUN; off, the inbound is the template's.
    void lanRangesStayOutOfTheTunnel_data() {
        QTest::addColumn<bool>("allowLan");
        QTest::newRow("LAN allowed") << true;
        QTest::newRow("LAN not allowed") << false;
    }
    void lanRangesStayOutOfTheTunnel() {
        QFETCH(bool, allowLan);
        test::TestEnv env;
        const QString dir = env.root() + QStringLiteral("/sidecar");
        QDir().mkpath(dir);
        // The template path and the profile are the same in both rows; only the last argument
        // varies, so a difference in the inbound comes from it.
        const QString path = runconfig::write(dir, QStringLiteral("s"), ConnectionProfile::fromJson(fullProfileJson()),
                                              test::FakeCoreControl::templatePath(), 0, allowLan);
        const ojson parsed = ojson::parse(test::TestEnv::readFile(path).toStdString());
        const ojson &tun = parsed["inbounds"][0];
        QCOMPARE(QString::fromStdString(tun.value("type", std::string())), QStringLiteral("tun"));
        QCOMPARE(tun.value("auto_route", false), true); // the rest of the inbound as it was
        if (!allowLan) {
            // The key has to be absent altogether; an empty list would already differ from the
            // template.
            QVERIFY(!tun.contains("route_exclude_address"));
            return;
        }
        const std::vector<std::string> expected{"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16", "fe80::/10", "fc00::/7"};
        QVERIFY(tun["route_exclude_address"].get<std::vector<std::string>>() == expected);
    }

    void writeFailuresLeaveNoFile_data() {
        QTest::addColumn<QString>("case_");
        QTest::newRow("missing keys") << QStringLiteral("keys");
        QTest::newRow("missing template") << QStringLiteral("template");
        QTest::newRow("directory missing") << QStringLiteral("dir");
    }
    void writeFailuresLeaveNoFile() {
        QFETCH(QString, case_);
        test::TestEnv env;
        // Starts from a setup that would succeed; each case then breaks one thing, so the failure
        // has a single cause.
        QString dir = env.root() + QStringLiteral("/sidecar");
        QDir().mkpath(dir);
        json j = fullProfileJson();
        QString tpl = test::FakeCoreControl::templatePath();
        if (case_ == QLatin1String("keys"))
            j.erase("uuid");
        else if (case_ == QLatin1String("template"))
            tpl = env.root() + QStringLiteral("/absent.json");
        else
            dir = env.root() + QStringLiteral("/no/such/dir");
        // tpl and j are read when the lambda runs, after the branch above has changed one of them
        // or dir.
        const QString error = whatOf([&] { runconfig::write(dir, QStringLiteral("s"), ConnectionProfile::fromJson(j), tpl); });
        QVERIFY(!error.isEmpty());
        // dir is the directory that was passed to write, so in the "dir" case this also shows that
        // the missing path was not created and filled.
        QVERIFY(!QFile::exists(dir + QStringLiteral("/run_config.json")));
        // Only this message is fixed word for word; for the other two cases it is enough that some
        // error is raised.
        if (case_ == QLatin1String("keys"))
            QCOMPARE(error, QStringLiteral("Bad state: profile 缺少握手键：uuid"));
    }

    void secretsAreFreshLowercaseHex() {
        // 64 hexadecimal digits stand for 32 bytes, or 256 bits. The anchors rule out anything
        // before or after them, and uppercase digits do not match.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        const QString a = runconfig::generateSecret();
        const QString b = runconfig::generateSecret();
        QVERIFY(hex.match(a).hasMatch());
        QVERIFY(hex.match(b).hasMatch());
        // Two calls in one process must differ, which a value computed once and reused would not.
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(TestRunConfig)
#include "test_run_config.moc"
