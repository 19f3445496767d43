// The onboarding banner's stage table and rules, and the shimmer band over the skeleton bars.
#include "ui/connection/onboarding_banner.h"
#include "ui/kit/skeleton.h"
#include "state/app_state.h"
#include "support/test_env.h"
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Tests two separate parts of the UI. The onboarding banner gets a customer status, a connection
// status and an asynchronous read of whether the user has connected before; from these its model
// decides which step to show, if any. The tests replace that read with one that finishes on demand
// or one with a fixed answer. The shimmer is checked first as numbers, by the gradient stops for a
// position t, and then as pixels, by comparing grabbed images of a real window. The import makes
// the QML module available to that window.
Q_IMPORT_QML_PLUGIN(TavroValdorPlugin)

using namespace tavro;
using Stage = OnboardingBannerModel::Stage;
// Qt Test keeps table values as meta types, so both optional types are declared before addColumn()
// and QFETCH use them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {
// A preference read that finishes only when the test says so.
class PendingPrefs : public QObject {
    Q_OBJECT
public:
    // Runs up to the co_await when called and stays suspended until release(). The value is read
    // only after that, so it is the one given to release().
    QCoro::Task<bool> read() {
        co_await qCoro(this, &PendingPrefs::released);
        co_return m_value;
    }
    // The value is stored before the signal, because the signal is what lets read() go on. A call
    // made before read() waits is not remembered as a release.
    void release(bool value) {
        m_value = value;
        emit released();
    }
signals:
    void released();

private:
    bool m_value = false;
};

// The value goes to the inner coroutine as a parameter, which is copied into the coroutine's own
// frame. A capture would live in the lambda object, which can be gone while the coroutine is still
// in use.
OnboardingBannerModel::PrefsReader fixed(bool value) {
    return [value]() -> QCoro::Task<bool> { return [](bool v) -> QCoro::Task<bool> { co_return v; }(value); };
}

const QString kReady = QStringLiteral("一切就绪 · 点击下方按钮，开启您的第一次海外专线连接");
} // namespace

// Most banner tests pass a null state, since only opening a step needs one. Qt Test finds a table
// by its name: the slot with the suffix _data fills the rows for the slot without it.
class TestOnboardingSkeleton : public QObject {
    Q_OBJECT
private slots:
    void stageTable_data();
    void stageTable();
    void readyHintWaitsForThePreference();
    void firstConnectionRemovesReadyHint();
    void dismissLastsForTheBannersLife();
    void stepButtonOpensOrdersTab();
    void bandStops_data();
    void bandStops();
    void bandOnlyLightensBars();
};

// An empty text column means that no stage is expected. Rows 0, 1 and 2 pair their status with
// false, true and unset in turn and still expect their step; with status 3 the same three values
// decide whether the ready hint appears.
void TestOnboardingSkeleton::stageTable_data() {
    QTest::addColumn<std::optional<QString>>("status");
    QTest::addColumn<std::optional<bool>>("connectedBefore");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    // The unset optional stands for a preference that has not been read yet, which is not the same
    // as false.
    const std::optional<bool> never = false, before = true, unknown;
    QTest::newRow("0") << std::optional<QString>("0") << never << "第 1 步：完善资料并选择您的套餐" << "去开通";
    QTest::newRow("1") << std::optional<QString>("1") << before << "第 2 步：选择套餐完成下单" << "去下单";
    QTest::newRow("2") << std::optional<QString>("2") << unknown
                       << "第 3 步：激活您的海外专线（App 软件档付款后自动开通，无需手动）" << "去订单";
    QTest::newRow("3 never connected") << std::optional<QString>("3") << never << kReady << "";
    QTest::newRow("3 connected before") << std::optional<QString>("3") << before << "" << "";
    QTest::newRow("3 preference pending") << std::optional<QString>("3") << unknown << "" << "";
    QTest::newRow("other status") << std::optional<QString>("active") << never << "" << "";
    QTest::newRow("4") << std::optional<QString>("4") << never << "" << "";
    // An empty optional, unlike any status text, means that there is no customer.
    QTest::newRow("no customer") << std::optional<QString>() << never << "" << "";
}

void TestOnboardingSkeleton::stageTable() {
    QFETCH(std::optional<QString>, status);
    QFETCH(std::optional<bool>, connectedBefore);
    QFETCH(QString, text);
    QFETCH(QString, button);
    const auto stage = OnboardingBannerModel::stageFor(status, connectedBefore);
    if (text.isEmpty())
        QVERIFY(!stage);
    else
        QCOMPARE(*stage, (Stage{text, button}));
}

void TestOnboardingSkeleton::readyHintWaitsForThePreference() {
    PendingPrefs prefs;
    // The reader refers to prefs, which is declared first and therefore outlives the banner.
    OnboardingBannerModel banner(nullptr, [&prefs] { return prefs.read(); });
    banner.setCustomerStatus(QStringLiteral("3"));
    QVERIFY(!banner.shown()); // not the ready hint while the file is read
    prefs.release(false);
    // The banner may learn of the released value only after the event loop has run, so the check
    // is repeated until it holds.
    QTRY_VERIFY(banner.shown());
    QCOMPARE(banner.text(), kReady);
    QVERIFY(banner.buttonText().isEmpty());
}

void TestOnboardingSkeleton::firstConnectionRemovesReadyHint() {
    OnboardingBannerModel banner(nullptr, fixed(false));
    banner.setCustomerStatus(QStringLiteral("3"));
    QTRY_VERIFY(banner.shown());
    // An attempt to connect is not a connection yet, so the hint stays.
    banner.setConnStatus(ConnStatus::connecting);
    QVERIFY(banner.shown());
    banner.setConnStatus(ConnStatus::connected);
    QVERIFY(!banner.shown());
    // The banner remembers the connection itself: the reader would still answer false. That is why
    // the hint stays away after the disconnect below.
    QCOMPARE(banner.connectedBefore(), std::optional<bool>(true));
    banner.setConnStatus(ConnStatus::disconnected);
    QVERIFY(!banner.shown());

    OnboardingBannerModel veteran(nullptr, fixed(true));
    veteran.setCustomerStatus(QStringLiteral("3"));
    // A banner whose read is still pending is hidden too, so the read gets time to finish before
    // the check.
    QTest::qWait(10);
    QVERIFY(!veteran.shown());
}

void TestOnboardingSkeleton::dismissLastsForTheBannersLife() {
    OnboardingBannerModel banner(nullptr, fixed(false));
    banner.setCustomerStatus(QStringLiteral("0"));
    // Status 0 needs no preference, so the banner shows at once and no wait is needed.
    QVERIFY(banner.shown());
    banner.dismiss();
    QVERIFY(!banner.shown());
    // Each of these statuses would show a stage on a banner that was not dismissed, 3 included,
    // since the reader answers false.
    for (const char *s : {"1", "2", "3"}) {
        banner.setCustomerStatus(QString::fromLatin1(s));
        QVERIFY(!banner.shown());
    }
    // A new banner (after signing in again) starts undismissed.
    OnboardingBannerModel fresh(nullptr, fixed(false));
    fresh.setCustomerStatus(QStringLiteral("1"));
    QVERIFY(fresh.shown());
}

void TestOnboardingSkeleton::stepButtonOpensOrdersTab() {
    // Declared before the state so that the test environment exists first and is destroyed last.
    test::TestEnv env;
    AppState state;
    OnboardingBannerModel banner(&state, fixed(false));
    QCOMPARE(state.homeTab(), int(HomeTab::Connection));
    banner.openStep();
    QCOMPARE(state.homeTab(), int(HomeTab::Orders));
}

// The stops are t - 0.3, t and t + 0.3, kept within 0 to 1. At t = 0.9 they are 0.6, 0.9 and 1.0,
// because 1.2 is cut off.
void TestOnboardingSkeleton::bandStops_data() {
    QTest::addColumn<qreal>("t");
    QTest::addColumn<qreal>("a");
    QTest::addColumn<qreal>("b");
    QTest::addColumn<qreal>("c");
    QTest::newRow("start") << 0.0 << 0.0 << 0.0 << 0.3;
    QTest::newRow("middle") << 0.5 << 0.2 << 0.5 << 0.8;
    QTest::newRow("near the end") << 0.9 << 0.6 << 0.9 << 1.0;
    QTest::newRow("end") << 1.0 << 0.7 << 1.0 << 1.0;
}

void TestOnboardingSkeleton::bandStops() {
    QFETCH(qreal, t);
    QFETCH(qreal, a);
    QFETCH(qreal, b);
    QFETCH(qreal, c);
    const auto stops = ShimmerBand::bandStops(t);
    // qFuzzyCompare works relative to the size of its values and is of no use near zero, so both
    // sides are moved up by 1.
    QVERIFY(qFuzzyCompare(1 + stops[0].position, 1 + a));
    QVERIFY(qFuzzyCompare(1 + stops[1].position, 1 + b));
    QVERIFY(qFuzzyCompare(1 + stops[2].position, 1 + c));
    QCOMPARE(stops[0].alpha, 0.0);
    QCOMPARE(stops[1].alpha, 0x22 / 255.0);
    QCOMPARE(stops[2].alpha, 0.0);
}

void TestOnboardingSkeleton::bandOnlyLightensBars() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import TavroValdor
        Window {
            width: 200; height: 60; color: "black"; visible: true
            Shimmer {
                objectName: "shimmer"
                width: 200; height: 60
                Item {
                    width: 200; height: 60
                    SkelBar { objectName: "bar"; x: 40; y: 20; barWidth: 120; barHeight: 20; radius: 6 }
                }
            }
        })", QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *shimmer = root->findChild<ShimmerBand *>(QStringLiteral("shimmer"));
    QVERIFY(shimmer);
    QVERIFY(shimmer->running());
    // The animation is stopped so that the position given to setT() holds until the window is
    // grabbed.
    shimmer->setRunning(false);

    const auto grabAt = [&](qreal t) {
        shimmer->setT(t);
        QTest::qWait(50);
        return window->grabWindow();
    };
    // Band centred at x = 60 of 200 (spanning 0..120), then parked at the right edge (t = 1).
    const QImage centred = grabAt(0.3);
    // Here the band starts at 0.7 of the width, x = 140, so x = 60 shows the bar without it.
    const QImage away = grabAt(1.0);
    // The bar covers x 40 to 160 and y 20 to 40. Among the points below, (40, 20) is its corner,
    // which the radius of 6 leaves black.
    const auto grey = [](const QImage &img, int x, int y) { return qGray(img.pixel(x, y)); };
    // Outside the bar nothing is ever lightened, even right where the band passes.
    for (const QPoint p : {QPoint(60, 5), QPoint(60, 55), QPoint(20, 30), QPoint(180, 30), QPoint(40, 20)})
        QCOMPARE(grey(centred, p.x(), p.y()), 0);
    // On the bar the band makes its middle lighter than the plain 6 % fill.
    QVERIFY2(grey(centred, 60, 30) > grey(away, 60, 30), qPrintable(QStringLiteral("%1 vs %2").arg(grey(centred, 60, 30)).arg(grey(away, 60, 30))));
    // The plain bar must be visible as well; otherwise the comparison above could pass with no bar
    // drawn.
    QVERIFY(grey(away, 60, 30) > 0);
    QCOMPARE(grey(centred, 150, 30), grey(away, 150, 30)); // beyond t + 0.3 the bar is plain
}

QTEST_MAIN(TestOnboardingSkeleton)
#include "test_onboarding_skeleton.moc"
