// End to end: the real executable against the development server, driven through the automation
// channel. Register a new account and sign in with it; identity verification with a real PNG, a
// file refused locally and a Hong Kong company's submission; the notification center's tap
// routing, mark-all-read and the bell's badge. Screenshots go to TAVRO_SCREENSHOT_DIR when it is set.
#include "app_harness.h"
#include "automation_client.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QtTest>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;

namespace {
// The two seeded accounts below sign in with this literal, so it has to equal the password the
// development server gives them. The account registered in the first test uses it too.
const QString kPassword = QStringLiteral("demo1234");

} // namespace

// Each test starts its own server and its own app on a fresh support directory, `local`, so an
// account, an upload or a read mark made in one test is not there in the next. The member `env`
// only supplies the root for the screenshots. The tests read results in two ways: waitText,
// waitVisible and waitUntil poll for changes that take time, while a bare text() or visible()
// reads once and so has to follow a wait that settles the screen.
class TestE2eKycMessages : public QObject {
    Q_OBJECT
    tavro::test::TestEnv env;
    // Filled in initTestCase, and shot() builds its paths from it.
    QString shots;

    // The app writes the picture and the test process then loads it back, so an empty or broken
    // file fails as well as a refused command. A failing QVERIFY returns from this helper only:
    // the failure is recorded, but the calling test carries on with its next line.
    void shot(AppProcess &app, const QString &name) {
        const QString path = shots + u'/' + name + QStringLiteral(".png");
        QVERIFY(app.client().screenshot(path));
        QVERIFY(!QImage(path).isNull());
    }

private slots:
    // A QSKIP here skips the whole class, so the tests below can rely on buildDir() being set and
    // on the screenshot directory having been created.
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
        shots = tavro::test::screenshotDir(env.root());
        QDir().mkpath(shots);
    }

    // Registration does not sign the customer in: the flow goes login page, registration page,
    // agreement sheet, back to the login page, and only then a normal sign-in with the same phone
    // and password, which shows that the server kept the account.
    void registerThenSignIn() {
        tavro::test::TestEnv local;
        // Declared between `local` and `app`, so on leaving the test, also through a failed
        // QVERIFY, the app object is destroyed first, then the server, then the directory.
        DevServerProcess server;
        QVERIFY2(server.start(buildDir()), "development server did not start");
        AppProcess app;
        QVERIFY2(app.start(buildDir(), server.url, local.root()), "app or automation channel did not start");
        QVERIFY(app.client().waitVisible(names::login::page));
        QVERIFY(app.client().click(names::login::toRegister));
        QVERIFY(app.client().waitVisible(names::registration::page));
        QTest::qWait(400); // the push transition: clicks land where the page comes to rest
        QVERIFY(!app.client().call({{"cmd", "click"}, {"name", names::registration::submit}}).value("ok").toBool()); // box not ticked

        const QString phone = QStringLiteral("13912345678");
        QVERIFY(app.client().type(names::registration::name, "李雷"));
        QVERIFY(app.client().type(names::registration::phone, phone));
        QVERIFY(app.client().type(names::registration::password, kPassword));
        QVERIFY(app.client().click(names::registration::agreementLink));
        QVERIFY(app.client().waitVisible(names::agreement::ok));
        QCOMPARE(app.client().text(names::agreement::title), QStringLiteral("服务须知与用户协议"));
        QVERIFY(app.client().text(names::agreement::text).startsWith(QStringLiteral("Tavro 海外专线服务须知与用户协议")));
        QTest::qWait(400);
        shot(app, "register-agreement");
        QVERIFY(app.client().click(names::agreement::ok));
        // The sheet has to be gone before the tick box under it is read and clicked.
        QVERIFY(AutomationClient::waitUntil([&] { return !app.client().visible(names::agreement::ok); }));
        QVERIFY(!app.client().property(names::registration::agree, "checked").toBool()); // reading ticks nothing
        QVERIFY(app.client().click(names::registration::agree));
        shot(app, "register-form");
        QVERIFY(app.client().click(names::registration::submit));

        QVERIFY2(app.client().waitText(names::snackbar::text, "账号创建成功，欢迎来到 Tavro"), qPrintable(app.client().text(names::snackbar::text)));
        // Both conditions sit in one poll because the two pages can overlap while one replaces the
        // other; neither alone shows that the change is over.
        QVERIFY(AutomationClient::waitUntil([&] { return !app.client().visible(names::registration::page) && app.client().visible(names::login::page); }));
        QVERIFY(!app.client().status().value("loggedIn").toBool());
        QVERIFY2(app.signIn(phone, kPassword), "the new account could not sign in");
    }

    // Walks one customer from nothing submitted to under review. The steps build on each other:
    // the uploaded PNG counts towards the files, path F is chosen only to check the checklist, and
    // the submission goes out for Hong Kong on path B.
    void identityVerification() {
        tavro::test::TestEnv local;
        DevServerProcess server;
        QVERIFY(server.start(buildDir()));
        AppProcess app;
        QVERIFY(app.start(buildDir(), server.url, local.root()));
        QVERIFY(app.signIn(QStringLiteral("13800000001"), kPassword)); // nothing submitted yet
        QVERIFY(app.client().click(names::nav::tab("kyc")));
        QVERIFY(app.client().waitVisible(names::kyc::page));
        // This wait comes first because the status text and the checklist are then read once,
        // without polling.
        QVERIFY(app.client().waitText(names::kyc::files, "已上传 0 份资料"));
        QCOMPARE(app.client().text(names::kyc::statusText), QStringLiteral("当前状态：未提交"));
        // The first two steps start chosen (company, path A), so the checklist already has lines.
        QVERIFY(!app.client().visible(names::kyc::checklistEmpty));
        shot(app, "kyc-empty");

        // A real PNG goes up; a 12 MB file is refused before anything is sent.
        QImage image(64, 48, QImage::Format_RGB32);
        // A QImage built from a size has uninitialised pixels; the fill gives the PNG defined
        // content.
        image.fill(QColor(0x3D, 0x5A, 0xFE));
        const QString png = local.root() + QStringLiteral("/licence.png");
        QVERIFY(image.save(png, "PNG"));
        // The path is handed over before the upload button is pressed, so the press has a file to
        // take and no file dialog has to be operated. The large file below follows the same order.
        QVERIFY(app.client().call({{"cmd", "pickFile"}, {"path", png}}).value("ok").toBool());
        QVERIFY(app.client().press(names::kyc::upload));
        QVERIFY2(app.client().waitText(names::toast::text, "上传成功"), qPrintable(app.client().text(names::toast::text)));
        QVERIFY(app.client().waitText(names::kyc::files, "已上传 1 份资料"));
        const QString big = local.root() + QStringLiteral("/scan.pdf");
        {
            QFile f(big);
            // resize() sets the length without writing content: 12 * 1024 * 1024 = 12582912 bytes,
            // above the 10 MB limit for a single file but well under the 50 MB total, so it is the
            // single-file limit that is hit. The enclosing block closes the file before the app is
            // pointed at it.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(12 * 1024 * 1024));
        }
        QVERIFY(app.client().call({{"cmd", "pickFile"}, {"path", big}}).value("ok").toBool());
        QVERIFY(app.client().press(names::kyc::upload));
        QVERIFY(app.client().waitText(names::toast::text, "文件过大（单个 ≤ 10MB · 总计 ≤ 50MB）"));

        // Path F with two items: the checklist follows in the fixed order.
        QVERIFY(app.client().press(names::kyc::path("F")));
        // F5 is pressed before F2 so that the order of pressing differs from the order of the
        // items.
        QVERIFY(app.client().press(names::kyc::item("F5")));
        QVERIFY(app.client().press(names::kyc::item("F2")));
        QVERIFY(app.client().waitText(names::kyc::doc(0), "• 注册证 / 代办协议+流程截图 / 营业执照经营范围"));
        // The reply is not checked: revealing F1 only positions the picture, and no later check
        // depends on it.
        app.client().call({{"cmd", "reveal"}, {"name", names::kyc::item("F1")}});
        shot(app, "kyc-path-f");

        // A Hong Kong company on path B.
        QVERIFY(app.client().press(names::kyc::country));
        QVERIFY(app.client().waitVisible(names::kyc::pickerSearch));
        // A lower-case Latin fragment has to find the entry whose label is partly Chinese, and
        // drop Japan from the list.
        QVERIFY(app.client().type(names::kyc::pickerSearch, "hong"));
        QVERIFY(app.client().waitVisible(names::kyc::pickerRow("HK")));
        QVERIFY(!app.client().visible(names::kyc::pickerRow("JP")));
        QTest::qWait(300);
        shot(app, "kyc-picker-search");
        QVERIFY(app.client().click(names::kyc::pickerRow("HK")));
        QVERIFY(app.client().waitText(names::kyc::countryText, "中国香港  Hong Kong SAR"));
        QVERIFY(app.client().press(names::kyc::path("B")));
        // The same first line held path F's document a moment ago, so this text shows that the
        // checklist was replaced and not extended at its end.
        QVERIFY(app.client().waitText(names::kyc::doc(0), "• 商业登记证(BR) + 公司注册证(CI)（或 NNC1/NAR1）"));
        app.client().call({{"cmd", "reveal"}, {"name", names::kyc::doc(1)}});
        shot(app, "kyc-checklist");
        QVERIFY(app.client().press(names::kyc::pledge));
        QVERIFY(app.client().press(names::kyc::submit));
        // The message adds the state of the pledge box, which tells a press that never ticked it
        // from a submission that failed for another reason.
        QVERIFY2(app.client().waitText(names::toast::text, "资料提交成功！我们将全速为您审核，请耐心等待。"),
                 qPrintable(app.client().text(names::toast::text) + QStringLiteral(" | pledge ") +
                            app.client().property(names::kyc::pledge, "checked").toString()));
        app.client().call({{"cmd", "reveal"}, {"name", names::kyc::status}});
        QVERIFY(app.client().waitText(names::kyc::statusText, "当前状态：审核中"));
        shot(app, "kyc-submitted");
    }

    // Follows the unread count down: at least two at sign-in, one after the quota card is tapped,
    // none after mark-all-read. The badge on the connection screen is checked at each of these
    // stages, and the app's own status once.
    void notificationsRouteAndMarkAllRead() {
        tavro::test::TestEnv local;
        DevServerProcess server;
        QVERIFY(server.start(buildDir()));
        AppProcess app;
        QVERIFY(app.start(buildDir(), server.url, local.root()));
        QVERIFY(app.signIn(QStringLiteral("13800000002"), kPassword)); // billing_low and quota_low unread
        // A missing count converts to 0, so the poll simply goes on until the badge has its
        // number.
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().property(names::conn::bellBadge, "count").toInt() >= 2; }));

        QVERIFY(app.client().click(names::conn::bell));
        QVERIFY(app.client().waitVisible(names::notif::list));
        QVERIFY(app.client().visible(names::notif::markAll));
        // The card's position is not assumed. The first four titles are tried and the loop ends at
        // the first match: with the quota card second, quotaAt becomes 1 and the condition fails
        // before i = 2 is read. Left at -1, no card matched.
        int quotaAt = -1;
        for (int i = 0; i < 4 && quotaAt < 0; ++i)
            if (app.client().text(names::notif::title(i)) == QStringLiteral("流量即将耗尽"))
                quotaAt = i;
        QVERIFY(quotaAt >= 0);
        QVERIFY(app.client().click(names::notif::card(quotaAt)));

        // The account tab with the pack dialog requested; the page is closed.
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().status().value("homeTab").toInt() == 1; }));
        QVERIFY(AutomationClient::waitUntil([&] { return !app.client().visible(names::notif::page); }));
        const QString pending = app.client().status().value("pendingAccountAction").toString();
        QVERIFY2(pending == QStringLiteral("quota") || pending.isEmpty(), qPrintable(pending)); // the account screen may take it at once
        // Exactly one, although the badge wait above accepts two or more: with one card read by
        // the tap, the account has to start with two unread. Another unread message seeded for
        // this account would break this line.
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().status().value("unread").toInt() == 1; }));

        // The pack dialog the notification asked for is modal: close it before leaving the tab.
        QVERIFY(app.client().waitVisible(names::pack::dialogSecondary));
        QVERIFY(app.client().click(names::pack::dialogSecondary));
        QVERIFY(AutomationClient::waitUntil([&] { return !app.client().visible(names::pack::dialog); }));
        QVERIFY(app.client().click(names::nav::tab("connection")));
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().property(names::conn::bellBadge, "count").toInt() == 1; }));
        QVERIFY(app.client().click(names::conn::bell));
        QVERIFY(app.client().waitVisible(names::notif::list));
        QTest::qWait(300);
        shot(app, "notif-mixed");
        QVERIFY(app.client().click(names::notif::markAll));
        // The button goes away once nothing is left to mark, and that serves as the signal that
        // the stripe of the first card can be read without a wait.
        QVERIFY(AutomationClient::waitUntil([&] { return !app.client().visible(names::notif::markAll); }));
        QVERIFY(!app.client().visible(names::notif::stripe(0)));
        QVERIFY(app.client().click(names::notif::barBack));
        QVERIFY(app.client().waitVisible(names::conn::power));
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().property(names::conn::bellBadge, "count").toInt() == 0; }));
    }
};

// No GUI application is needed in the test process: the windows belong to the app under test, and
// QImage loads files without one.
QTEST_GUILESS_MAIN(TestE2eKycMessages)
#include "test_e2e_kyc_messages.moc"
