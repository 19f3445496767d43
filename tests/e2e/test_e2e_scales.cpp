// Sharp at any scale: the client at QT_SCALE_FACTOR 1.25, 1.5 and 2 renders every screen at the
// device resolution (the window's image is the logical size times the factor), and no named item
// sticks out of the window at the sides. The screenshots are for looking at.
#include "app_harness.h"
#include "automation_client.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QImage>
#include <QtTest>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;

class TestE2eScales : public QObject {
    Q_OBJECT

    // The screen's image at the scale, and the named items that leave the window at a side.
    static QStringList check(AutomationClient &c, const QString &path, double scale) {
        QStringList faults;
        if (!c.screenshot(path))
            return {QStringLiteral("no screenshot")};
        const QImage image(path);
        const auto rects = c.rects();
        const QRectF window = rects.value(names::home::shell, rects.value(names::login::page));
        if (qAbs(image.width() - window.width() * scale) > 1.5)
            faults << QStringLiteral("image %1 px wide for a %2 px window").arg(image.width()).arg(window.width());
        for (auto it = rects.begin(); it != rects.end(); ++it)
            if (it.value().width() > 0 && (it.value().left() < window.left() - 0.5 || it.value().right() > window.right() + 0.5))
                faults << it.key();
        return faults;
    }

private slots:
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
    }

    void everyTab_data() {
        QTest::addColumn<double>("scale");
        QTest::newRow("1.25x") << 1.25;
        QTest::newRow("1.5x") << 1.5;
        QTest::newRow("2x") << 2.0;
    }
    void everyTab() {
        QFETCH(double, scale);
        tavro::test::TestEnv env;
        const QString shots = tavro::test::screenshotDir(env.root());
        QDir().mkpath(shots);
        const QString suffix = QStringLiteral("@%1x.png").arg(scale);
        DevServerProcess server;
        QVERIFY2(server.start(buildDir()), "development server did not start");
        QProcessEnvironment scaled;
        scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        AppProcess app;
        QVERIFY(app.start(buildDir(), server.url, env.root(), scaled));
        AutomationClient &c = app.client();
        QVERIFY(c.waitVisible(names::login::page));
        QStringList faults = check(c, shots + QStringLiteral("/login") + suffix, scale);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
        QVERIFY(app.signIn(server.phone, server.password));

        for (const char *tab : {"connection", "account", "orders", "kyc"}) {
            const QString key = QString::fromLatin1(tab);
            QVERIFY(c.click(names::nav::tab(key)));
            QVERIFY(AutomationClient::waitUntil([&] { return c.visible(names::nav::page(key)); }));
            AutomationClient::waitUntil([] { return false; }, 500); // loaded, past the entrance effect
            faults = check(c, shots + QLatin1Char('/') + key + suffix, scale);
            QVERIFY2(faults.isEmpty(), qPrintable(key + QStringLiteral(": ") + faults.join(QStringLiteral(", "))));
        }
    }
};

QTEST_MAIN(TestE2eScales)
#include "test_e2e_scales.moc"
