// Keyboard and screen readers: on the sign-in screen, every tab and the pages and dialogs they open,
// each enabled item a user can act on tells a screen reader its name, and Escape closes what was
// opened; Tab walks the controls in reading order, Enter presses the
// focused one.
#include "app_harness.h"
#include "automation_client.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QJsonArray>
#include <QtTest>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;

namespace {
// The interactive items without a name, as "objectName (type) at x,y".
QStringList unnamed(AutomationClient &c) {
    QStringList out;
    const QJsonArray items = c.call({{"cmd", "interactive"}}).value(QStringLiteral("items")).toArray();
    for (const QJsonValue &v : items) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("accessibleName")).toString().trimmed().isEmpty())
            out << QStringLiteral("%1 (%2) at %3,%4")
                       .arg(o.value(QStringLiteral("objectName")).toString(), o.value(QStringLiteral("type")).toString())
                       .arg(o.value(QStringLiteral("x")).toDouble())
                       .arg(o.value(QStringLiteral("y")).toDouble());
    }
    return out;
}

// The objectNames that Tab reaches from the screen's first control, in order, until it comes
// round to where it started (at most `limit` presses).
QStringList tabOrder(AutomationClient &c, int limit = 30) {
    QStringList order;
    for (int i = 0; i < limit; ++i) {
        if (!c.key(QStringLiteral("Tab")))
            break;
        const QString focused = c.call({{"cmd", "interactive"}}).value(QStringLiteral("focus")).toString();
        if (!order.isEmpty() && focused == order.first())
            break;
        order << focused;
    }
    return order;
}
} // namespace

class TestE2eAccessibility : public QObject {
    Q_OBJECT
    // Each test's client, on the sign-in screen.
    struct World {
        tavro::test::TestEnv env;
        DevServerProcess server;
        AppProcess app;
    };
    std::unique_ptr<World> world;

private slots:
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
    }
    void init() {
        world = std::make_unique<World>();
        QVERIFY2(world->server.start(buildDir()), "development server did not start");
        // As a screen reader would: accessibility on from the start.
        QProcessEnvironment accessible;
        accessible.insert(QStringLiteral("TAVRO_AUTOMATION_ACCESSIBLE"), QStringLiteral("1"));
        QVERIFY(world->app.start(buildDir(), world->server.url, world->env.root(), accessible));
        QVERIFY(AutomationClient::waitUntil([&] { return world->app.client().visible(names::login::page); }));
    }
    void cleanup() { world.reset(); }

    void everyControlHasAName() {
        auto &[env, server, app] = *world;
        AutomationClient &c = app.client();
        QStringList faults;
        const auto note = [&](const QString &screen) {
            faults << unnamed(c).replaceInStrings(QRegularExpression(QStringLiteral("^")), screen + QStringLiteral(": "));
        };
        // A pushed page or a dialog: opened, walked, and closed again with Escape.
        const auto visit = [&](const QString &opener, const QString &screen) {
            if (!c.reveal(opener) || !c.click(opener) || !c.waitVisible(screen)) {
                faults << screen + QStringLiteral(": did not open from ") + opener;
                return;
            }
            AutomationClient::waitUntil([] { return false; }, 600); // loaded
            note(screen);
            if (!c.key(QStringLiteral("Escape")) || !c.waitGone(screen))
                faults << screen + QStringLiteral(": Escape did not close it");
        };
        note(names::login::page);
        visit(names::login::toRegister, names::registration::page);
        QVERIFY2(app.signIn(server.phone, server.password), qPrintable(faults.join(QLatin1Char('\n'))));
        const QList<QPair<QString, QStringList>> screens{
            {QStringLiteral("connection"), {names::conn::bell, names::notif::page, names::conn::diagnose, names::diag::page}},
            {QStringLiteral("account"), {names::account::topup, names::topup::dialog, names::account::securityLog, names::seclog::page}},
            {QStringLiteral("orders"), {names::orders::newOrder, names::neworder::page, names::orders::tile(0), names::order::page}},
            {QStringLiteral("kyc"), {}},
        };
        for (const auto &[key, pushed] : screens) {
            QVERIFY(c.click(names::nav::tab(key)));
            QVERIFY(AutomationClient::waitUntil([&] { return c.visible(names::nav::page(key)); }));
            AutomationClient::waitUntil([] { return false; }, 800); // loaded
            note(names::nav::page(key));
            for (qsizetype i = 0; i + 1 < pushed.size(); i += 2)
                visit(pushed[i], pushed[i + 1]);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n") + faults.join(QLatin1Char('\n'))));
    }

    void tabMovesInReadingOrder() {
        auto &[env, server, app] = *world;
        AutomationClient &c = app.client();
        QCOMPARE(tabOrder(c), (QStringList{names::login::phone, names::login::password, names::login::eye, names::login::submit, names::login::toRegister}));

        // Enter on the focused eye button shows the password, as a click would.
        const auto eyeName = [&] {
            for (const QJsonValue &v : c.call({{"cmd", "interactive"}}).value(QStringLiteral("items")).toArray())
                if (v.toObject().value(QStringLiteral("objectName")).toString() == QLatin1String(names::login::eye))
                    return v.toObject().value(QStringLiteral("accessibleName")).toString();
            return QString();
        };
        QCOMPARE(eyeName(), QStringLiteral("显示密码"));
        while (c.call({{"cmd", "interactive"}}).value(QStringLiteral("focus")).toString() != QLatin1String(names::login::eye))
            QVERIFY(c.key(QStringLiteral("Tab")));
        QVERIFY(c.key(QStringLiteral("Return")));
        QVERIFY(AutomationClient::waitUntil([&] { return eyeName() == QStringLiteral("隐藏密码"); }, 3000));
        QVERIFY(c.key(QStringLiteral("Tab"))); // the ring on the sign-in button
        const QString shots = tavro::test::screenshotDir(env.root());
        QDir().mkpath(shots);
        AutomationClient::waitUntil([] { return false; }, 700); // past the press effect
        QVERIFY(c.screenshot(shots + QStringLiteral("/login-focus-ring.png")));

        QVERIFY(app.signIn(server.phone, server.password));
        AutomationClient::waitUntil([] { return false; }, 800);
        QCOMPARE(tabOrder(c), (QStringList{names::conn::bell, names::conn::logout, names::conn::power, names::conn::diagnose, names::conn::help, names::nav::tab("connection"),
                                           names::nav::tab("account"), names::nav::tab("orders"), names::nav::tab("kyc")}));
    }
};

QTEST_MAIN(TestE2eAccessibility)
#include "test_e2e_accessibility.moc"
