// The update screens in the real window against the fake backend: the banner and the check tile on
// the account tab, the flow up to a package that fails its check (the download dialog's states on
// the way), and the tile's answer when the check itself fails. Screenshots of each dialog state go
// to TAVRO_SCREENSHOT_DIR when set.
#include "api/token_storage.h"
#include "app/app_lifecycle.h"
#include "fake_backend.h"
#include "ui/kit/page_navigator.h"
#include "platform/updater_launcher.h"
#include "service/update_service.h"
#include "state/app_state.h"
#include "support/snacks.h"
#include "support/signed_in.h"
#include "support/window_driver.h"
#include "support/object_names.h"
#include "ui/update/update_flow.h"
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Pulls in the statically linked QML module. Nothing else here refers to the plugin class, so
// without this line the linker could drop it and the window's QML types would not be found.
Q_IMPORT_QML_PLUGIN(TavroValdorPlugin)

using namespace tavro;
using fakes::FakeBackend;
using fakes::Fault;

namespace {
// The updater cannot start here: the hand-off fails after the core was stopped, never exits.
class FailingLauncher : public platform::UpdaterLauncher {
public:
    QString scriptAssetKey() const override { return QStringLiteral("assets/updater/updater.sh"); }
    platform::UpdaterCommand command(const platform::UpdaterRequest &r) const override { return platform::posixUpdaterCommand(r); }
    // Counts the attempt before throwing, so the test can tell a hand-off that failed from one
    // that was not tried. The message has to match the dialog text that failedHandoffIsShown
    // expects.
    void startDetached(const platform::UpdaterCommand &) override {
        ++starts;
        throw std::runtime_error("updater could not be started: sh");
    }
    QString executablePath() const override { return QStringLiteral("/opt/tavro/tavro-valdor"); }
    qint64 processId() const override { return 4242; }
    // Declared noreturn, so it may not simply return. Throwing satisfies that and makes an
    // unexpected exit visible without ending the test run.
    [[noreturn]] void exitProcess(int) override { throw std::logic_error("the test process must not end"); }
    int starts = 0;
};

// Pages pushed on a stack have an item parent but no object parent: walk the item tree.
QList<UpdateFlow *> flowsUnder(QQuickItem *item) {
    // Looks at direct object children, because the recursion below already goes down the item
    // tree. A recursive search at each level would find the same flow several times.
    QList<UpdateFlow *> found = item->findChildren<UpdateFlow *>(Qt::FindDirectChildrenOnly);
    for (QQuickItem *child : item->childItems())
        found += flowsUnder(child);
    return found;
}

// Describes a version newer than the running 0.1.0. The digest is the caller's choice and decides
// whether the downloaded package passes verification. The file name in the URL is also the name
// the package gets in the cache directory.
nlohmann::json manifest(const QString &sha256) {
    return {{"latest", "9.0.0"}, {"latest_build", 1}, {"url", "/downloads/TavroValdor_9.0.0.zip"},
            {"sha256", sha256.toStdString()}, {"notes", "修复若干问题，提升连接稳定性"}, {"mandatory", false}};
}
} // namespace

// Runs each test in a newly built world: fake backend, signed-in state, main window and lifecycle,
// opened on the account tab. Offers are put into the state or served by the backend, and the
// results are read from the items on screen.
class TestUpdateWindow : public QObject, public test::WindowDriver {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    // backend and state point into world, so they are valid from init() until world is reset in
    // cleanup().
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;
    std::unique_ptr<AppLifecycle> lifecycle;
    PageNavigator *nav = PageNavigator::instance();
    // Shared with the platform layer, so that a test can read the number of starts after the flow
    // has used the launcher.
    std::shared_ptr<FailingLauncher> launcher;

    // Does nothing without a screenshot directory, so ordinary runs skip grabbing the window.
    void shot(const QString &name) {
        const QString dir = test::screenshotDir();
        if (!dir.isEmpty())
            QVERIFY(window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private slots:
    // The Quick Controls style has to be chosen before any QML that imports Controls is loaded, so
    // it is set once, ahead of the first window.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() {
        world = std::make_unique<test::SignedIn>();
        // Built from TAVRO_SOURCE_DIR, which the run has to provide; without it the path would be
        // just "/assets".
        qputenv("TAVRO_ASSETS_DIR", (qEnvironmentVariable("TAVRO_SOURCE_DIR") + QStringLiteral("/assets")).toUtf8());
        launcher = std::make_shared<FailingLauncher>();
        // Installed before the window exists, so no flow can reach a launcher that starts a real
        // updater.
        platform::setUpdaterLauncher(launcher);
        backend = &world->backend;
        backend->setUpdate(QStringLiteral("9.0.0"), 1, QByteArray(3 * 1024 * 1024, 'x'), QStringLiteral("修复若干问题，提升连接稳定性"));
        // Until a test offers the update, every check (the lifecycle's own too) finds nothing newer.
        backend->setManifestOverride(nlohmann::json{{"latest", "0.1.0"}, {"latest_build", 1}});
        QVERIFY(world->start());
        state = world->state.get();
        // The state becomes the current one before the window loads. The lifecycle comes after the
        // window because it takes a pointer to it.
        AppState::setCurrent(state);
        world->signIn(backend->demoAccounts().first().phone);
        QVERIFY(loadMainWindow());
        lifecycle = std::make_unique<AppLifecycle>(state, window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The connection page has to be up before the tab is switched, so that the change acts on
        // a finished window.
        QVERIFY(waitFor(names::conn::page));
        state->setHomeTab(HomeTab::Account);
        QVERIFY(waitFor(names::account::page));
    }
    void cleanup() {
        nav->discard();
        test::clearSnacks();
        // Taken down in reverse: the lifecycle holds the window, the window's QML uses the state,
        // and the state belongs to world. The offer is cleared while the state still exists, and
        // the launcher is removed last.
        lifecycle.reset();
        engine.reset();
        state->setAvailableUpdate(std::nullopt);
        world.reset();
        platform::setUpdaterLauncher(nullptr);
    }

    void bannerFollowsTheOffer() {
        QVERIFY(!item(names::update::banner));
        QCOMPARE(text(names::update::checkTitle), QStringLiteral("检查更新"));
        QCOMPARE(text(names::update::checkSubtitle), QStringLiteral("当前版本 v0.1.0"));
        backend->setManifestOverride(manifest(QString::fromLatin1(backend->packageSha256Hex())));
        // The result is dereferenced without a check, so the manifest with the newer version has
        // to be in place first. The manifest says the update is optional; the copy is made
        // mandatory by hand.
        UpdateInfo mandatory = *QCoro::waitFor(state->updateService().checkForUpdate());
        mandatory.mandatory = true;
        state->setAvailableUpdate(mandatory);
        QVERIFY(waitFor(names::update::banner));
        QCOMPARE(text(names::update::bannerTitle), QStringLiteral("Tavro Valdor 有新版本 v9.0.0"));
        QVERIFY(!item(names::update::bannerLater));
        QVERIFY(item(names::update::bannerNow));
        shot(QStringLiteral("update-banner-mandatory"));
        mandatory.mandatory = false;
        // Blank notes must remove the notes item from the banner, not leave an empty line.
        mandatory.notes = QStringLiteral("   ");
        state->setAvailableUpdate(mandatory);
        QTRY_VERIFY(item(names::update::bannerLater));
        QVERIFY(!item(names::update::bannerNotes));
        click(names::update::bannerLater);
        QVERIFY(waitGone(names::update::banner));
        QVERIFY(!state->availableUpdate().has_value());
    }

    // Size withheld: an indeterminate bar with "正在下载…"; then the check fails, the package is
    // gone before the failure shows, and "关闭" ends the flow with the window usable.
    void downloadDialogThroughAFailedCheck() {
        // The package of 3 MiB is twelve times 256 KiB, so the paced download is still running
        // during the 300 ms wait below. The pacing is set before the flow starts.
        backend->setDownloadPacing(256 * 1024, 80, false);
        backend->setManifestOverride(manifest(QString(64, QLatin1Char('0')))); // what every check now finds
        state->setAvailableUpdate(*QCoro::waitFor(state->updateService().checkForUpdate()));
        QVERIFY(waitFor(names::update::bannerNow));
        click(names::update::bannerNow);
        QVERIFY(waitFor(names::confirm::dialog));
        QCOMPARE(text(names::confirm::yes), QStringLiteral("立即升级"));
        click(names::confirm::yes);

        QVERIFY(waitFor(names::update::download));
        QCOMPARE(text(names::update::downloadTitle), QStringLiteral("正在下载更新"));
        QTRY_COMPARE(text(names::update::downloadText), QStringLiteral("正在下载…"));
        QVERIFY(item(names::update::downloadBar)->property("indeterminate").toBool());
        QVERIFY(!item(names::update::downloadClose));
        QCOMPARE(text(names::update::downloadCancel), QStringLiteral("取消"));
        // Data arrives during this pause. The text must stay the same, because without an
        // announced size there is no percentage to show.
        QTest::qWait(300);
        QCOMPARE(text(names::update::downloadText), QStringLiteral("正在下载…"));
        shot(QStringLiteral("update-download-indeterminate"));

        // Catch the verifying state as it is drawn.
        const QString package = UpdateService::cacheDir() + QStringLiteral("/TavroValdor_9.0.0.zip");
        bool sawVerifying = false;
        bool packageAtFailure = true;
        // Context object for the connections below. It is destroyed before the flags the lambda
        // refers to, which drops the connections, so a signal during cleanup cannot touch dead
        // locals.
        QObject guard;
        const QList<UpdateFlow *> flows = flowsUnder(window->contentItem());
        QVERIFY(!flows.isEmpty());
        // The window may hold more than one flow, and nothing here tells which of them the banner
        // uses, so all of those found are watched.
        for (UpdateFlow *flow : flows) {
            connect(flow, &UpdateFlow::dialogChanged, &guard, [&, flow] {
                if (flow->dialogText() == QStringLiteral("正在校验更新包…") && !sawVerifying) {
                    // Set before the screenshot, so that another change signalled while the window
                    // is grabbed does not take a second one.
                    sawVerifying = true;
                    shot(QStringLiteral("update-download-verifying"));
                }
                if (flow->failed())
                    packageAtFailure = QFile::exists(package);
            });
        }
        // The close button appears with the failure, so it marks the end of download and
        // verification. The longer limit leaves room for the paced download.
        QTRY_VERIFY_WITH_TIMEOUT(item(names::update::downloadClose), 20000);
        QVERIFY(sawVerifying);
        QVERIFY(!packageAtFailure);
        QCOMPARE(text(names::update::downloadTitle), QStringLiteral("更新失败"));
        QCOMPARE(text(names::update::downloadText), QStringLiteral("更新包校验失败，请重试。"));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); // outside: stays
        QVERIFY(item(names::update::download));
        shot(QStringLiteral("update-download-failed"));
        click(names::update::downloadClose);
        QVERIFY(waitGone(names::update::download));
        // The offer is still in the state after a failure, so the banner stays. Its button becomes
        // usable again once the flow has ended, which may be shortly after the dialog has gone.
        QTRY_VERIFY(item(names::update::bannerNow)->isEnabled());
    }

    // The hand-off fails after the core was stopped: the user is told why and the window stays usable.
    void failedHandoffIsShown() {
        // Here the manifest carries the real digest of the package, so verification passes and the
        // flow gets as far as the launcher.
        backend->setManifestOverride(manifest(QString::fromLatin1(backend->packageSha256Hex())));
        state->setAvailableUpdate(*QCoro::waitFor(state->updateService().checkForUpdate()));
        QVERIFY(waitFor(names::update::bannerNow));
        click(names::update::bannerNow);
        QVERIFY(waitFor(names::confirm::yes));
        click(names::confirm::yes);
        QTRY_VERIFY_WITH_TIMEOUT(item(names::update::downloadClose), 20000);
        // Exactly one start: the failure is reported and not retried.
        QCOMPARE(launcher->starts, 1);
        QCOMPARE(text(names::update::downloadTitle), QStringLiteral("更新启动失败"));
        QCOMPARE(text(names::update::downloadText), QStringLiteral("updater could not be started: sh"));
        shot(QStringLiteral("update-handoff-failed"));
        click(names::update::downloadClose);
        QVERIFY(waitGone(names::update::download));
        state->setHomeTab(HomeTab::Connection);
        QVERIFY(waitFor(names::conn::power));
        // The flow stopped the connection before the hand-off, so an enabled power button shows
        // that the user can connect again without restarting.
        QVERIFY(item(names::conn::power)->isEnabled());
    }

    void checkTileTellsFailureFromUpToDate_data() {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("snack");
        QTest::newRow("up to date") << false << "已是最新版本";
        QTest::newRow("check failed") << true << "检查更新失败，请稍后重试";
    }
    void checkTileTellsFailureFromUpToDate() {
        QFETCH(bool, fail);
        QFETCH(QString, snack);
        // The failing row answers the version request with an HTML page and status 502. The other
        // row serves the version already running, so the check succeeds and finds nothing newer.
        if (fail)
            backend->setFault(QStringLiteral("/api/v1/app/version"), Fault::html(502));
        else
            backend->setManifestOverride(nlohmann::json{{"latest", "0.1.0"}, {"latest_build", 1}});
        click(names::update::checkTile);
        QTRY_COMPARE(text(names::snackbar::text), snack);
        // The progress mark has to be gone by the time the answer is shown, in the failing case as
        // well.
        QVERIFY(!item(names::update::checkProgress));
        if (fail)
            shot(QStringLiteral("update-check-failed"));
    }
};

QTEST_MAIN(TestUpdateWindow)
#include "test_update_window.moc"
