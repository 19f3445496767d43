// The tray: icon extraction, icon/tooltip/menu per status, the unread marker, clicks and closing.
#include "fake_window_facility.h"
#include "platform/tray_facility.h"
#include "recording_notifier.h"
#include "service/app_prefs.h"
#include "service/tray_service.h"
#include "support/test_env.h"
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTest>

using namespace tavro;
using platform::HeadlessTrayFacility;
using test::FakeWindowFacility;
using test::RecordingNotifier;
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The same list drives the copying of assets, the format check and the extraction check, so an
// icon added here is covered by all three.
const QStringList kIcons = {"tray_gray.ico", "tray_green.ico", "tray_yellow.ico",
                            "tray_gray_dot.ico", "tray_green_dot.ico", "tray_yellow_dot.ico"};

// Member order matters: assets is built from env, and service comes last so that it is destroyed
// before the tray, window and notifier it was given.
struct Fixture {
    test::TestEnv env;
    QString assets = env.root() + "/assets";
    std::shared_ptr<HeadlessTrayFacility> tray = std::make_shared<HeadlessTrayFacility>();
    std::shared_ptr<FakeWindowFacility> window = std::make_shared<FakeWindowFacility>();
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::unique_ptr<TrayService> service;

    // Names in missing are left out of the copied assets, which is how the tests stage an
    // incomplete installation.
    explicit Fixture(const QStringList &missing = {}) {
        QDir().mkpath(assets + "/tray");
        QDir().mkpath(env.supportDir());
        const QString source = qEnvironmentVariable("TAVRO_SOURCE_DIR") + "/assets/tray/";
        for (const auto &name : kIcons)
            if (!missing.contains(name))
                QFile::copy(source + name, assets + "/tray/" + name);
        // The tray and window reach the service through its options, but the notifier goes through
        // the process-wide Platform. It is therefore set before the service is built, and each new
        // Fixture replaces the one before it.
        auto facilities = platform::Platform::makeNative();
        facilities.notifier = notifier;
        platform::Platform::set(facilities);
        service = std::make_unique<TrayService>(TrayService::Options{assets, env.supportDir(), tray, window});
    }
    // waitFor runs an event loop until the coroutine has finished, so a test can check results on
    // the next line.
    void init() { QCoro::waitFor(service->init()); }
    QString extracted(const QString &name) const { return env.supportDir() + "/tray/" + name; }
    // The toggle is the second menu item. value() yields a default item when the menu is still
    // empty, where operator[] would assert.
    QString toggleLabel() const { return tray->menu().value(1).label; }
};

// The pointer is copied into the coroutine's frame, so the task does not depend on the lambda that
// created it. The counter itself has to outlive the task.
QCoro::Task<> countCall(int *counter) {
    ++*counter;
    co_return;
}
} // namespace

// Qt Test runs the private slots in the order declared. updateTray_data is not a test of its own:
// it supplies the rows for which updateTray is run, one run per row.
class TestTrayService : public QObject {
    Q_OBJECT
private slots:
    void generatedIconsAreMultiSizeIco();
    void initExtractsIconsAndShowsDisconnected();
    void extractionKeepsSameLengthFilesAndReplacesOthers();
    void initRunsOnce();
    void updateTrayBeforeInitChangesNothing();
    void updateTray_data();
    void updateTray();
    void unreadSwitchesIconOnlyUntilNextStatus();
    void missingDotIconFallsBackToPlain();
    void missingAssetLeavesPreviousIcon();
    void clicksAndMenuKeys();
    void closeHidesAndNotifiesOnce();
    void closeWithoutTrayDestroysOrExits();
    void failingNotifierIsIgnored();
};

// Checks the source assets themselves, so it needs no Fixture and no service.
void TestTrayService::generatedIconsAreMultiSizeIco() {
    const QString dir = qEnvironmentVariable("TAVRO_SOURCE_DIR") + "/assets/tray/";
    for (const auto &name : kIcons) {
        QImageReader reader(dir + name);
        QVERIFY2(reader.canRead(), qPrintable(name + ": " + reader.errorString()));
        QCOMPARE(reader.imageCount(), 5);
        QList<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            // read() decodes the frame the reader stands on, so each frame is selected first.
            // Widths are collected and sorted afterwards, which keeps the order of frames inside
            // the file out of the test.
            QVERIFY(reader.jumpToImage(i));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(name));
            QVERIFY(image.hasAlphaChannel());
            sizes << image.width();
        }
        std::sort(sizes.begin(), sizes.end());
        // The extra parentheses stop the macro from splitting the list at its commas.
        QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 256}));
    }
}

void TestTrayService::initExtractsIconsAndShowsDisconnected() {
    Fixture f;
    f.init();
    for (const auto &name : kIcons)
        QVERIFY2(QFileInfo::exists(f.extracted(name)), qPrintable(name));
    // The tray must be given the extracted copy, not the path inside the assets directory.
    QCOMPARE(f.tray->iconPath(), f.extracted("tray_gray.ico"));
    QCOMPARE(f.tray->toolTip(), QString("Tavro Valdor · 未连接"));
    const auto menu = f.tray->menu();
    QCOMPARE(menu.size(), 4);
    QCOMPARE(menu[0], (platform::TrayMenuItem{"show_window", "显示主窗口"}));
    QCOMPARE(menu[1], (platform::TrayMenuItem{"toggle_conn", "连接"}));
    // A separator also has to be disabled; the other three items are compared whole, so key, label
    // and flags all count.
    QVERIFY(menu[2].separator && !menu[2].enabled);
    QCOMPARE(menu[3], (platform::TrayMenuItem{"exit_app", "退出"}));
    QVERIFY(f.window->preventClose);
}

void TestTrayService::extractionKeepsSameLengthFilesAndReplacesOthers() {
    Fixture f;
    // Opening a file for writing does not create its directory, and init has not run yet to make
    // it.
    QDir().mkpath(f.env.supportDir() + "/tray");
    // Taken from the copied asset, so the test holds whatever size the icon has.
    const qint64 grayLength = QFileInfo(f.assets + "/tray/tray_gray.ico").size();
    // Same length, different bytes: treated as already extracted and left alone.
    QFile same(f.extracted("tray_gray.ico"));
    QVERIFY(same.open(QIODevice::WriteOnly));
    same.write(QByteArray(grayLength, 'x'));
    same.close();
    QFile other(f.extracted("tray_green.ico"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    // Five bytes, unlike the real icon's length, so init has to overwrite this file with the
    // asset.
    other.write("stale");
    other.close();

    f.init();
    QCOMPARE(test::TestEnv::readFile(f.extracted("tray_gray.ico")), QByteArray(grayLength, 'x'));
    QCOMPARE(test::TestEnv::readFile(f.extracted("tray_green.ico")),
             test::TestEnv::readFile(f.assets + "/tray/tray_green.ico"));
}

// A second init that did its work again would set the icon once more and put the tooltip back to
// the disconnected text. Both the set count and the connected tooltip are therefore compared.
void TestTrayService::initRunsOnce() {
    Fixture f;
    f.init();
    QCoro::waitFor(f.service->updateTray(ConnStatus::connected, QString("203.0.113.7")));
    const int sets = f.tray->iconSetCount();
    f.init();
    QCOMPARE(f.tray->iconSetCount(), sets);
    QCOMPARE(f.tray->toolTip(), QString("已连接 · 海外专线 · 出口 203.0.113.7"));
}

// Early calls are dropped, not kept for later: besides the untouched tray, the service's own
// status and unread flag must still hold their starting values.
void TestTrayService::updateTrayBeforeInitChangesNothing() {
    Fixture f;
    QCoro::waitFor(f.service->updateTray(ConnStatus::connected, QString("203.0.113.7")));
    QCoro::waitFor(f.service->setUnread(true));
    QVERIFY(f.tray->iconPath().isEmpty());
    QVERIFY(f.tray->toolTip().isEmpty());
    QVERIFY(f.tray->menu().isEmpty());
    QCOMPARE(f.service->lastStatus(), ConnStatus::disconnected);
    QVERIFY(!f.service->hasUnread());
}

// The address shows only when connected: reconnecting is given one and its tooltip omits it, while
// connected without one shows a dash. An error looks just like disconnected. The toggle offers to
// disconnect when connected or reconnecting, and to connect in the other three states.
void TestTrayService::updateTray_data() {
    QTest::addColumn<ConnStatus>("status");
    QTest::addColumn<std::optional<QString>>("address");
    QTest::addColumn<bool>("unread");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("toggle");
    // Both values are declared as the optional type because a table cell must have exactly its
    // column's type; a bare QString or nullopt would not match.
    const std::optional<QString> none;
    const std::optional<QString> ip = QString("203.0.113.7");
    QTest::newRow("disconnected") << ConnStatus::disconnected << none << false << "tray_gray.ico"
                                  << "Tavro Valdor · 未连接" << "连接";
    QTest::newRow("connecting") << ConnStatus::connecting << none << false << "tray_yellow.ico" << "连接中…" << "连接";
    QTest::newRow("connected") << ConnStatus::connected << ip << false << "tray_green.ico"
                               << "已连接 · 海外专线 · 出口 203.0.113.7" << "断开";
    QTest::newRow("connected without address") << ConnStatus::connected << none << false << "tray_green.ico"
                                               << "已连接 · 海外专线 · 出口 —" << "断开";
    QTest::newRow("reconnecting") << ConnStatus::reconnecting << ip << false << "tray_yellow.ico" << "重连中…"
                                  << "断开";
    QTest::newRow("error") << ConnStatus::error << none << false << "tray_gray.ico" << "Tavro Valdor · 未连接"
                           << "连接";
    QTest::newRow("connected unread") << ConnStatus::connected << ip << true << "tray_green_dot.ico"
                                      << "已连接 · 海外专线 · 出口 203.0.113.7 · 有新提醒" << "断开";
    QTest::newRow("error unread") << ConnStatus::error << none << true << "tray_gray_dot.ico"
                                  << "Tavro Valdor · 未连接 · 有新提醒" << "连接";
    QTest::newRow("reconnecting unread") << ConnStatus::reconnecting << none << true << "tray_yellow_dot.ico"
                                         << "重连中… · 有新提醒" << "断开";
}

void TestTrayService::updateTray() {
    QFETCH(ConnStatus, status);
    QFETCH(std::optional<QString>, address);
    QFETCH(bool, unread);
    QFETCH(QString, icon);
    QFETCH(QString, tooltip);
    QFETCH(QString, toggle);
    Fixture f;
    f.init();
    // Unread is set before the status because the tooltip takes up its unread suffix only with a
    // status update. In the other order the unread rows would get the dotted icon but the plain
    // tooltip.
    QCoro::waitFor(f.service->setUnread(unread));
    QCoro::waitFor(f.service->updateTray(status, address));
    QCOMPARE(f.tray->iconPath(), f.extracted(icon));
    QCOMPARE(f.tray->toolTip(), tooltip);
    QCOMPARE(f.toggleLabel(), toggle);
    QCOMPARE(f.service->lastStatus(), status);
}

void TestTrayService::unreadSwitchesIconOnlyUntilNextStatus() {
    Fixture f;
    f.init();
    QCoro::waitFor(f.service->updateTray(ConnStatus::connected, QString("203.0.113.7")));
    QCoro::waitFor(f.service->setUnread(true));
    QCOMPARE(f.tray->iconPath(), f.extracted("tray_green_dot.ico"));
    // The icon has already changed to the dotted one, yet the tooltip keeps its text until the
    // status update below rebuilds it with the suffix.
    QCOMPARE(f.tray->toolTip(), QString("已连接 · 海外专线 · 出口 203.0.113.7"));
    QCoro::waitFor(f.service->updateTray(ConnStatus::reconnecting, std::nullopt));
    QCOMPARE(f.tray->iconPath(), f.extracted("tray_yellow_dot.ico"));
    QCOMPARE(f.tray->toolTip(), QString("重连中… · 有新提醒"));
    // Setting the same value again does nothing; clearing it goes back to the plain icon.
    const int sets = f.tray->iconSetCount();
    QCoro::waitFor(f.service->setUnread(true));
    QCOMPARE(f.tray->iconSetCount(), sets);
    // The plain icon is chosen from the last status, reconnecting, so it is yellow and not the
    // green shown when unread was first set.
    QCoro::waitFor(f.service->setUnread(false));
    QCOMPARE(f.tray->iconPath(), f.extracted("tray_yellow.ico"));
}

void TestTrayService::missingDotIconFallsBackToPlain() {
    Fixture f({"tray_yellow_dot.ico"});
    f.init();
    // iconPath reports the absent dotted icon as an empty path and does not substitute the plain
    // one. The fallback happens where the tray is updated, as the checks below show.
    QVERIFY(f.service->iconPath(TrayService::IconColour::yellow, true).isEmpty());
    QCoro::waitFor(f.service->setUnread(true));
    QCoro::waitFor(f.service->updateTray(ConnStatus::connecting, std::nullopt));
    QCOMPARE(f.tray->iconPath(), f.extracted("tray_yellow.ico"));
    QCOMPARE(f.tray->toolTip(), QString("连接中… · 有新提醒"));
}

void TestTrayService::missingAssetLeavesPreviousIcon() {
    // Both green icons are left out, so there is no plain one to fall back to either. The gray
    // icon from init stays while the tooltip still moves on to the connected text.
    Fixture f({"tray_green.ico", "tray_green_dot.ico"});
    f.init();
    QCoro::waitFor(f.service->updateTray(ConnStatus::connected, QString("203.0.113.7")));
    QCOMPARE(f.tray->iconPath(), f.extracted("tray_gray.ico"));
    QCOMPARE(f.tray->toolTip(), QString("已连接 · 海外专线 · 出口 203.0.113.7"));
    QVERIFY(f.env.logText().contains("icon asset missing: tray_green.ico"));
}

void TestTrayService::clicksAndMenuKeys() {
    Fixture f;
    f.init();
    f.window->visible = false;
    // Menu keys before the gate bound the actions do nothing.
    emit f.tray->menuItemClicked("toggle_conn");
    emit f.tray->menuItemClicked("exit_app");

    int toggles = 0, exits = 0;
    // The exit action comes first and the toggle second. Both lambdas have the same shape, so
    // swapping them would compile; the separate counters are what would show it.
    f.service->bindActions([&exits] { return countCall(&exits); }, [&toggles] { return countCall(&toggles); });
    emit f.tray->primaryPressed();
    QVERIFY(f.window->visible);
    QCOMPARE(f.window->focusCount, 1);
    emit f.tray->secondaryPressed();
    QCOMPARE(f.tray->popUpCount(), 1);

    f.window->visible = false;
    emit f.tray->menuItemClicked("show_window");
    QVERIFY(f.window->visible);
    QCOMPARE(f.window->focusCount, 2);
    QCoro::waitFor(f.service->updateTray(ConnStatus::reconnecting, std::nullopt));
    QCOMPARE(f.toggleLabel(), QString("断开"));
    // The key stays the same whether the label offers to connect or to disconnect; which of the
    // two happens is up to the bound action.
    emit f.tray->menuItemClicked("toggle_conn");
    QCOMPARE(toggles, 1);
    emit f.tray->menuItemClicked("something_else");
    QCOMPARE(toggles, 1);
    QCOMPARE(exits, 0);
    emit f.tray->menuItemClicked("exit_app");
    QCOMPARE(exits, 1);
}

void TestTrayService::closeHidesAndNotifiesOnce() {
    Fixture f;
    f.init();
    emit f.window->closeRequested();
    // The signal returns nothing to await, so the event loop is run until the window is hidden or
    // the macro times out.
    QTRY_VERIFY(!f.window->visible);
    QCOMPARE(f.notifier->shown.size(), 1);
    QCOMPARE(f.notifier->shown[0].first, QString("Tavro Valdor"));
    QCOMPARE(f.notifier->shown[0].second, QString("Tavro Valdor 已最小化到托盘，跨境访问持续运行"));
    QCOMPARE(test::TestEnv::readFile(f.service->flagFilePath()), QByteArray("1"));
    QCOMPARE(f.service->flagFilePath(), f.env.supportDir() + "/tray_notified.flag");

    // Shown again for a second close, which must hide the window as before but add no second
    // notice.
    f.window->visible = true;
    QCoro::waitFor(f.service->onWindowClose());
    QVERIFY(!f.window->visible);
    QCOMPARE(f.notifier->shown.size(), 1);
    QVERIFY(!f.window->destroyed);
}

// With closing to the tray turned off, a close destroys the window if no actions are bound. If an
// exit action is bound, that runs instead and the window is left for it to deal with.
void TestTrayService::closeWithoutTrayDestroysOrExits() {
    Fixture f;
    f.init();
    QCoro::waitFor(TrayService::setCloseToTray(false));
    QCoro::waitFor(f.service->onWindowClose());
    QVERIFY(f.window->destroyed);
    QVERIFY(f.notifier->shown.isEmpty());

    Fixture g;
    g.init();
    // Set again after the second Fixture is built, so this half does not rely on the setting
    // outliving the change of environment.
    QCoro::waitFor(TrayService::setCloseToTray(false));
    int exits = 0;
    int toggles = 0;
    g.service->bindActions([&exits] { return countCall(&exits); }, [&toggles] { return countCall(&toggles); });
    QCoro::waitFor(g.service->onWindowClose());
    QCOMPARE(exits, 1);
    QVERIFY(!g.window->destroyed);
}

void TestTrayService::failingNotifierIsIgnored() {
    Fixture f;
    f.init();
    f.notifier->failing = true;
    // The window must hide even though the notice fails, and the flag file is not written, because
    // it records a notice that was shown.
    QCoro::waitFor(f.service->onWindowClose());
    QVERIFY(!f.window->visible);
    QVERIFY(!QFileInfo::exists(f.service->flagFilePath())); // may show again next time
}

QTEST_MAIN(TestTrayService)
#include "test_tray_service.moc"
