// A release build (TAVRO_DEV_OVERRIDES off) reads no development override from the environment:
// the settings, the support directory and the assets directory stay what the build made them,
// whatever another program of the user puts into the client's environment.
#include "build_config.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include <QtTest>
#include <functional>

#if TAVRO_DEV_OVERRIDES
#error "this test must be compiled as a release build"
#endif

using Reader = std::function<QString()>;
// Test table columns go through Qt's metatype system, so the std::function is declared to it for
// addColumn<Reader>() and QFETCH to carry.
Q_DECLARE_METATYPE(Reader)

class TestReleaseSettings : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a variable with the reader that must ignore it. Readers are stored here
    // uncalled; overridesIgnored() calls them. A new override is covered only once it has its own
    // row.
    void overridesIgnored_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<Reader>("read");
        QTest::newRow("backend") << QByteArray("TAVRO_BACKEND_URL") << Reader(BuildConfig::backendUrl);
        QTest::newRow("trace probe") << QByteArray("TAVRO_PROBE_TRACE_URL") << Reader(BuildConfig::probeTraceUrl);
        QTest::newRow("echo probe") << QByteArray("TAVRO_PROBE_ECHO_URL") << Reader(BuildConfig::probeEchoUrl);
        QTest::newRow("connectivity") << QByteArray("TAVRO_CONNECTIVITY_URL") << Reader(BuildConfig::connectivityUrl);
        QTest::newRow("dns host") << QByteArray("TAVRO_DNS_TEST_HOST") << Reader(BuildConfig::dnsTestHost);
        QTest::newRow("stun 1") << QByteArray("TAVRO_STUN_SERVER_1") << Reader(BuildConfig::stunServer1);
        QTest::newRow("stun 2") << QByteArray("TAVRO_STUN_SERVER_2") << Reader(BuildConfig::stunServer2);
        QTest::newRow("control api") << QByteArray("TAVRO_CLASH_API_URL") << Reader(BuildConfig::clashApiUrl);
        QTest::newRow("support dir") << QByteArray("TAVRO_SUPPORT_DIR") << Reader(tavro::platform::supportDir);
        QTest::newRow("assets dir") << QByteArray("TAVRO_ASSETS_DIR") << Reader(tavro::platform::assetsDir);
        // devOverride() needs the variable's name, so a lambda binds it to fit Reader's empty
        // argument list.
        QTest::newRow("any override") << QByteArray("TAVRO_TIMING_SCALE")
                                      << Reader([] { return BuildConfig::devOverride("TAVRO_TIMING_SCALE"); });
    }

    void overridesIgnored() {
        QFETCH(QByteArray, variable);
        QFETCH(Reader, read);
        // Clears any value inherited from the shell, so the baseline is read with the variable
        // absent.
        qunsetenv(variable.constData());
        const QString builtIn = read();
        const QByteArray hostile = "/tmp/hostile-override";
        qputenv(variable.constData(), hostile);
        const QString seen = read();
        // Unset before the checks: a failing QVERIFY or QCOMPARE returns at once and would leave
        // the variable set for later rows.
        qunsetenv(variable.constData());
        // A substring test also catches the value built into a longer result, such as
        // /tmp/hostile-override/sidecar.
        QVERIFY(!seen.contains(QString::fromUtf8(hostile)));
        // Catches a variable that changes the result without appearing in it, such as a fallback
        // to an empty string.
        QCOMPARE(seen, builtIn);
    }
};

QTEST_MAIN(TestReleaseSettings)
#include "test_release_settings.moc"
