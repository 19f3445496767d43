// The shared screen kit without a window: the page stack's results, the confirmation's answers, the
// snack bars' durations and action, the interface font and relative times (the no-answer rule has
// test_request_guard).
#include "ui/kit/interface_font.h"
#include "ui/kit/page_navigator.h"
#include "ui/kit/relative_time.h"
#include "service/clock.h"
#include "support/snacks.h"
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QSignalSpy>
#include <QtTest>

using namespace tavro;

namespace {
template <typename T>
T await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
} // namespace

class TestKit : public QObject {
    Q_OBJECT
    PageNavigator *nav = PageNavigator::instance();

private slots:
    void cleanup() {
        nav->discard();
        test::clearSnacks();
        nav->toastDismissed();
        Clock::setSource({});
    }

    // ---- page stack

    void pushResolvesWithThePopResult() {
        QSignalSpy opened(nav, &PageNavigator::pageOpened);
        QSignalSpy closed(nav, &PageNavigator::pagesClosed);
        auto detail = nav->push(QStringLiteral("orders/OrderDetailPage.qml"), QVariantMap{{"orderNo", "TV1"}});
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0][1].toString(), QStringLiteral("orders/OrderDetailPage.qml"));
        QCOMPARE(opened[0][2].toMap().value("orderNo").toString(), QStringLiteral("TV1"));
        nav->pop(QVariant(QStringLiteral("paid")));
        QCOMPARE(nav->depth(), 0);
        QCOMPARE(closed.last()[0].toInt(), 0);
        QCOMPARE(await(std::move(detail)).toString(), QStringLiteral("paid"));
        nav->pop(QVariant(1)); // nothing left to close: no effect
        QCOMPARE(nav->depth(), 0);
    }

    // Every way a page closes resolves its push; only pop carries a result.
    void everyCloseResolves_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("popToRoot") << "popToRoot";
        QTest::newRow("discard (sign-out)") << "discard";
        QTest::newRow("pop each") << "pop";
    }
    void everyCloseResolves() {
        QFETCH(QString, how);
        auto a = nav->push(QStringLiteral("a.qml"), QVariantMap{});
        auto b = nav->push(QStringLiteral("b.qml"), QVariantMap{});
        auto c = nav->push(QStringLiteral("c.qml"), QVariantMap{});
        QCOMPARE(nav->pages(), QStringList({"a.qml", "b.qml", "c.qml"}));
        QSignalSpy closed(nav, &PageNavigator::pagesClosed);
        if (how == QLatin1String("popToRoot"))
            nav->popToRoot();
        else if (how == QLatin1String("discard"))
            nav->discard();
        else
            for (int i = 0; i < 3; ++i)
                nav->pop();
        QCOMPARE(nav->depth(), 0);
        QVERIFY(!closed.isEmpty());
        QCOMPARE(closed.last()[0].toInt(), 0);
        QVERIFY(!await(std::move(a)).isValid());
        QVERIFY(!await(std::move(b)).isValid());
        QVERIFY(!await(std::move(c)).isValid());
    }

    // The caller goes on only after the closing step has finished (so it sees the new depth).
    void waiterResumesAfterTheClose() {
        int depthSeen = -1;
        auto task = [](PageNavigator *n, int *seen) -> QCoro::Task<> {
            co_await n->push(QStringLiteral("x.qml"), QVariantMap{});
            *seen = n->depth();
        }(nav, &depthSeen);
        nav->push(QStringLiteral("y.qml"), QVariantMap{}); // the top page; its task runs on its own
        nav->popToRoot();
        QCOMPARE(depthSeen, -1);
        QCoro::waitFor(std::move(task));
        QCOMPARE(depthSeen, 0);
    }

    // ---- confirmation

    void confirmAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("no") << "no" << false;
        QTest::newRow("sign-out") << "discard" << false;
    }
    void confirmAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        ConfirmOptions o;
        o.title = QStringLiteral("退出登录");
        o.text = QStringLiteral("退出后需重新登录才能使用海外专线。");
        o.yes = QStringLiteral("退出登录");
        o.destructive = true;
        auto answer = nav->confirm(o);
        QVERIFY(nav->confirmOpen());
        const QVariantMap shown = nav->confirmOptionsMap();
        QCOMPARE(shown.value("title").toString(), o.title);
        QCOMPARE(shown.value("no").toString(), QStringLiteral("取消"));
        QCOMPARE(shown.value("yes").toString(), QStringLiteral("退出登录"));
        QVERIFY(shown.value("destructive").toBool());
        if (how == QLatin1String("discard"))
            nav->discard();
        else
            nav->answerConfirm(how == QLatin1String("yes"));
        QVERIFY(!nav->confirmOpen());
        QCOMPARE(await(std::move(answer)), expected);
    }

    void questionsWaitTheirTurn() {
        auto first = nav->confirm(ConfirmOptions{QStringLiteral("一"), {}, QStringLiteral("否"), QStringLiteral("是"), false});
        auto second = nav->confirm(ConfirmOptions::fromMap({{"title", "二"}}));
        QCOMPARE(nav->confirmOptionsMap().value("title").toString(), QStringLiteral("一"));
        nav->answerConfirm(true);
        QVERIFY(nav->confirmOpen());
        QCOMPARE(nav->confirmOptionsMap().value("title").toString(), QStringLiteral("二"));
        QCOMPARE(nav->confirmOptionsMap().value("yes").toString(), QStringLiteral("确定"));
        nav->answerConfirm(false);
        QVERIFY(await(std::move(first)));
        QVERIFY(!await(std::move(second)));
    }

    // ---- snack bars

    void snackDurations() {
        QCOMPARE(SnackOptions::fromMap({}).duration, 4000);
        QCOMPARE(SnackOptions::fromMap({{"duration", 5000}}).duration, 5000);
        QCOMPARE(SnackOptions::fromMap({{"duration", -1}}).duration, 4000);

        nav->showSnack(QStringLiteral("已复制"));
        QVERIFY(nav->snackShown());
        QCOMPARE(nav->snackDuration(), 4000);
        nav->snackDismissed();

        // A short bar goes away by itself and answers "not acted"; the next one follows.
        auto first = nav->snack(QStringLiteral("一"), SnackOptions{60, {}, false});
        auto second = nav->snack(QStringLiteral("二"), SnackOptions{60, {}, false});
        QCOMPARE(nav->snackText(), QStringLiteral("一"));
        QCOMPARE(nav->snackQueued(), 1);
        QVERIFY(!await(std::move(first)));
        QCOMPARE(nav->snackText(), QStringLiteral("二"));
        QVERIFY(!await(std::move(second)));
        QVERIFY(!nav->snackShown());
    }

    // A status toggled many times while a bar is on show: the waiting plain messages give way to
    // the newest (answering "not acted"); one with an action keeps its place.
    void newerPlainSnackReplacesWaitingOnes() {
        auto shown = nav->snack(QStringLiteral("已连接"), SnackOptions{});
        auto action = nav->snack(QStringLiteral("余额不足，请先充值"), SnackOptions{4000, QStringLiteral("去充值"), false});
        std::vector<QCoro::Task<bool>> toggles;
        for (int i = 0; i < 50; ++i)
            toggles.push_back(nav->snack(i % 2 ? QStringLiteral("已连接") : QStringLiteral("已断开"), SnackOptions{}));
        QCOMPARE(nav->snackText(), QStringLiteral("已连接"));
        QCOMPARE(nav->snackQueued(), 2); // the action's bar and the newest word
        for (int i = 0; i < 49; ++i)
            QVERIFY(!await(std::move(toggles[i])));
        QVERIFY(!toggles[49].isReady());

        nav->snackDismissed();
        QCOMPARE(nav->snackAction(), QStringLiteral("去充值"));
        nav->snackActed();
        QVERIFY(await(std::move(action)));
        QCOMPARE(nav->snackText(), QStringLiteral("已连接"));
        nav->snackDismissed();
        QVERIFY(!await(std::move(toggles[49])));
        QVERIFY(!await(std::move(shown)));
    }

    void snackWithActionStaysUntilActedOn() {
        auto task = nav->snack(QStringLiteral("余额不足，请先充值"), SnackOptions{100, QStringLiteral("去充值"), false});
        QCOMPARE(nav->snackAction(), QStringLiteral("去充值"));
        QCOMPARE(nav->snackDuration(), 0);
        QTest::qWait(300); // far past the duration it was given
        QVERIFY(nav->snackShown());
        nav->snackActed();
        QVERIFY(!nav->snackShown());
        QVERIFY(await(std::move(task)));

        auto dismissed = nav->snack(QStringLiteral("余额不足，请先充值"), SnackOptions{4000, QStringLiteral("去充值"), false});
        nav->snackDismissed();
        QVERIFY(!await(std::move(dismissed)));
    }

    void toastFloatsBesideTheBar() {
        auto bar = nav->snack(QStringLiteral("底部"), SnackOptions{});
        auto toast = nav->snack(QStringLiteral("顶部"), SnackOptions{60, {}, true});
        QVERIFY(nav->toastShown());
        QCOMPARE(nav->toastText(), QStringLiteral("顶部"));
        QCOMPARE(nav->snackText(), QStringLiteral("底部"));
        QVERIFY(!await(std::move(toast)));
        QVERIFY(!nav->toastShown());
        QVERIFY(nav->snackShown());
        nav->snackDismissed();
        QVERIFY(!await(std::move(bar)));
    }

    // A message belongs to its screen: a page opened over it, or signing out, takes it away with
    // whatever was queued behind it; a message shown after the page opened stays.
    void messagesStayOnTheirScreen_data() {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("a page opens") << false;
        QTest::newRow("signing out") << true;
    }
    void messagesStayOnTheirScreen() {
        QFETCH(bool, signOut);
        auto shown = nav->snack(QStringLiteral("资料已提交，等待审核"), SnackOptions{});
        auto queued = nav->snack(QStringLiteral("下一条"), SnackOptions{});
        auto toast = nav->snack(QStringLiteral("顶部"), SnackOptions{4000, {}, true});
        if (signOut)
            nav->discard();
        else
            (void)nav->push(QStringLiteral("orders/SubmitPaymentPage.qml"), QVariantMap());
        QVERIFY(!nav->snackShown());
        QVERIFY(!nav->toastShown());
        QCOMPARE(nav->snackQueued(), 0);
        QVERIFY(!await(std::move(shown)));
        QVERIFY(!await(std::move(queued)));
        QVERIFY(!await(std::move(toast)));
        nav->showSnack(QStringLiteral("支付成功"));
        QVERIFY(nav->snackShown());
        nav->popToRoot(); // a page closing hands its message to the screen below
        QVERIFY(nav->snackShown());
        nav->snackDismissed();
    }

    // ---- relative time

    // The interface draws with its bundled cut: the product's texts from the small face, bold as a
    // face of its own, a place name from the backend from the extra cut, never a system collection.
    void interfaceFontIsBundled() {
        QVERIFY(installInterfaceFont());
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), QStringLiteral("Tavro Sans"));
        QVERIFY(QFontDatabase::styles(QStringLiteral("Tavro Sans")).contains(QStringLiteral("Bold")));
        const QRawFont own = QRawFont::fromFont(QFont(QStringLiteral("Tavro Sans")));
        for (const QChar c : QStringLiteral("已连接实名认证专线号出口一致¥12.5 GB"))
            QVERIFY2(own.supportsCharacter(c), qPrintable(QString(c)));
        QVERIFY(!own.supportsCharacter(QChar(0x77F6))); // 矶 is in no text of ours
        QVERIFY(QFont::substitutes(QStringLiteral("Tavro Sans")).contains(QStringLiteral("Tavro Sans Extra"), Qt::CaseInsensitive));
        QVERIFY(QRawFont::fromFont(QFont(QStringLiteral("Tavro Sans Extra"))).supportsCharacter(QChar(0x77F6)));
        // The sentence a customer sees for that exit is drawn without a system font.
        QTextLayout layout(QStringLiteral("美国 · 洛杉矶"), QFont(QStringLiteral("Tavro Sans")));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns())
            QVERIFY2(run.rawFont().familyName().startsWith(QStringLiteral("Tavro Sans")), qPrintable(run.rawFont().familyName()));
    }

    void relativeTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("in the future") << "2026-03-10T12:05:00" << "刚刚";
        QTest::newRow("59 s") << "2026-03-10T11:59:01" << "刚刚";
        QTest::newRow("90 s") << "2026-03-10T11:58:30" << "1分钟前";
        QTest::newRow("59 min") << "2026-03-10T11:00:30" << "59分钟前";
        QTest::newRow("3 h") << "2026-03-10T09:00:00" << "3小时前";
        QTest::newRow("26 h") << "2026-03-09T10:00:00" << "1天前";
        QTest::newRow("6 d 23 h") << "2026-03-03T13:00:00" << "6天前";
        QTest::newRow("8 d") << "2026-03-02T12:00:00" << "2026-03-02";
        QTest::newRow("with milliseconds") << "2026-03-10T11:30:00.250" << "29分钟前";
        QTest::newRow("not a time") << "yesterday at noon" << "yesterday ";
        QTest::newRow("short") << "abc" << "abc";
    }
    void relativeTimes() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00"), Qt::ISODate);
        QCOMPARE(relativeTime(text, now), expected);
    }

    void relativeTimeFollowsTheClock() {
        const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00"), Qt::ISODate);
        Clock::setSource([at] { return Clock::TimePoint(std::chrono::milliseconds(at.toMSecsSinceEpoch() + 2 * 3600 * 1000)); });
        QCOMPARE(relativeTimeNow(QStringLiteral("2026-03-10T12:00:00")), QStringLiteral("2小时前"));
        QCOMPARE(relativeTime(at, at.addDays(9)), QStringLiteral("2026-03-10"));
    }
};

QTEST_MAIN(TestKit)
#include "test_kit.moc"
