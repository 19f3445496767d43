// The kit in the real window: the signed-in shell with its page stack over the whole window, the
// connection screen's bell and diagnosis entries on it, Escape, the confirmation dialog's answers
// (a click outside is a no), and a snack bar that outlives the dialog that asked for it.
#include "api/token_storage.h"
#include "fake_backend.h"
#include "ui/kit/page_navigator.h"
#include "state/app_state.h"
#include "ui/kit/request_guard.h"
#include "support/snacks.h"
#include "support/signed_in.h"
#include "support/window_driver.h"
#include "support/object_names.h"
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(TavroValdorPlugin)

using namespace tavro;
using fakes::FakeBackend;

class TestKitWindow : public QObject, public test::WindowDriver {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;
    PageNavigator *nav = PageNavigator::instance();

    void shot(const QString &name) {
        const QString dir = test::screenshotDir();
        if (!dir.isEmpty())
            QVERIFY(window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // Press on the item's centre, move by dy in steps `ms` apart, optionally release.
    QPoint dragEnd;
    void drag(QQuickItem *i, int dy, int steps, int ms, bool release = true) {
        const QPoint start = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
        dragEnd = start + QPoint(0, dy);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
        for (int k = 1; k <= steps; ++k)
            QTest::mouseMove(window, start + QPoint(0, dy * k / steps), ms);
        if (release)
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, dy), ms);
    }

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() {
        world = std::make_unique<test::SignedIn>();
        QVERIFY(world->start());
        backend = &world->backend;
        state = world->state.get();
        AppState::setCurrent(state);
        world->signIn(backend->demoAccounts().first().phone);
        QVERIFY(loadMainWindow());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate(); // Escape reaches shortcuts only in the active window
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(waitFor(names::conn::page));
    }
    void cleanup() {
        nav->discard();
        test::clearSnacks();
        nav->toastDismissed();
        engine.reset();
        world.reset();
    }

    // The bell and the diagnosis entry open pages over the whole window; Escape closes the top one.
    void connectionEntriesUseTheWindowStack_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("back");
        QTest::newRow("bell") << names::conn::bell << names::notif::page << names::notif::barBack;
        QTest::newRow("diagnosis") << names::conn::diagnose << names::diag::page << names::diag::barBack;
    }
    void connectionEntriesUseTheWindowStack() {
        QFETCH(QString, entry);
        QFETCH(QString, page);
        QFETCH(QString, back);
        click(entry);
        QVERIFY(waitFor(page));
        QCOMPARE(nav->depth(), 1);
        QQuickItem *shown = item(page);
        const QRectF r = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        QCOMPARE(r.height(), window->contentItem()->height()); // the bottom bar is not under it
        QCOMPARE(r.top(), 0.0);
        QTest::qWait(400); // the push transition
        shot(QStringLiteral("kit-page-") + page);

        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(nav->depth(), 0);
        QVERIFY(waitGone(page));

        // Its own back button closes it too.
        click(entry);
        QVERIFY(waitFor(back));
        click(back);
        QTRY_COMPARE(nav->depth(), 0);
        QVERIFY(waitGone(page));
    }

    // A page survives no tab switch and no sign-out; its caller learns of both.
    void signOutDiscardsPages() {
        auto pushed = nav->push(QStringLiteral("diagnosis/DiagnosisPage.qml"), QVariantMap{});
        QVERIFY(waitFor(names::diag::page));
        state->authController()->signOut();
        QVERIFY(waitFor(names::login::page));
        QCOMPARE(nav->depth(), 0);
        QVERIFY(!QCoro::waitFor(std::move(pushed)).isValid());
        QVERIFY(!item(names::diag::page));
    }

    void confirmDialogAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes") << names::confirm::yes << true;
        QTest::newRow("no") << names::confirm::no << false;
        QTest::newRow("click outside") << "outside" << false;
        QTest::newRow("Escape") << "escape" << false;
    }
    void confirmDialogAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        // Over a pushed page: Escape must close the dialog, not the page.
        nav->push(QStringLiteral("diagnosis/DiagnosisPage.qml"), QVariantMap{});
        QVERIFY(waitFor(names::diag::page));
        ConfirmOptions o;
        o.title = QStringLiteral("退出登录");
        o.text = QStringLiteral("退出后需重新登录才能使用海外专线。");
        o.yes = QStringLiteral("退出登录");
        o.destructive = true;
        auto answer = nav->confirm(o);
        QVERIFY(waitFor(names::confirm::dialog));
        QCOMPARE(text(names::confirm::title), o.title);
        QCOMPARE(text(names::confirm::text), o.text);
        QCOMPARE(text(names::confirm::no), QStringLiteral("取消"));
        QCOMPARE(text(names::confirm::yes), QStringLiteral("退出登录"));
        if (how == QLatin1String(names::confirm::yes)) {
            QTest::qWait(300); // the dialog's fade-in
            shot(QStringLiteral("kit-confirm"));
        }
        if (how == QLatin1String("outside"))
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        else if (how == QLatin1String("escape"))
            QTest::keyClick(window, Qt::Key_Escape);
        else
            click(how);
        QCOMPARE(QCoro::waitFor(std::move(answer)), expected);
        QVERIFY(waitGone(names::confirm::dialog));
        QCOMPARE(nav->depth(), 1);
        QVERIFY(item(names::diag::page));
    }

    // A sheet opening at half the window, dragged up and down within its range, swiped away.
    void sheetDragsBetweenItsShares() {
        QQmlComponent component(engine.get());
        component.setData(R"(import QtQuick
import TavroValdor
BottomSheet {
    objectName: "kit-sheet"
    title: "加购流量包"
    share: 0.5
    minShare: 0.35
    maxShare: 0.9
    focusItem: field
    AppTextField { id: field; objectName: "kit-sheet-field"; width: parent.width; placeholderText: "备注" }
    Repeater { model: 12; Text { text: "第 " + (index + 1) + " 行"; color: "white"; font.pixelSize: 16 } }
})", QUrl(QStringLiteral("qrc:/qt/qml/TavroValdor/KitSheetProbe.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // A popup shows in its window's overlay whichever item of the window is its parent.
        std::unique_ptr<QObject> sheet(
            component.createWithInitialProperties({{"parent", QVariant::fromValue(window->contentItem())}}));
        QVERIFY(sheet);
        const qreal h = window->height();
        QMetaObject::invokeMethod(sheet.get(), "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("height").toReal(), qreal(qRound(h * 0.5)));
        QTRY_VERIFY(item(names::kit::sheetField)->hasActiveFocus());

        // Up by a fifth of the window: it rests there.
        QQuickItem *handle = item(names::kit::sheetHandle);
        QVERIFY(handle);
        drag(handle, -int(h * 0.2), 10, 40, false);
        QTRY_VERIFY(sheet->property("height").toReal() > h * 0.65);
        shot(QStringLiteral("kit-sheet-dragged"));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, dragEnd, 300);
        QTRY_COMPARE(sheet->property("dragging").toBool(), false);
        QVERIFY(qAbs(sheet->property("currentShare").toReal() - 0.7) < 0.03);
        QVERIFY(sheet->property("opened").toBool());

        // Far beyond the top of its range: held at maxShare.
        drag(item(names::kit::sheetHandle), -int(h * 0.5), 10, 40);
        QTRY_COMPARE(sheet->property("currentShare").toReal(), 0.9);

        // Escape closes the sheet, not a page under it.
        nav->push(QStringLiteral("diagnosis/DiagnosisPage.qml"), QVariantMap{});
        QTRY_COMPARE(nav->depth(), 1);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(nav->depth(), 1);

        // A quick swipe down closes it.
        QMetaObject::invokeMethod(sheet.get(), "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("height").toReal(), qreal(qRound(h * 0.5))); // each opening starts at `share`
        // A message over an open sheet shows near the top, off the sheet's own buttons.
        nav->showSnack(QStringLiteral("提交失败，请检查网络后重试"));
        QVERIFY(waitFor(QStringLiteral("snackbar")));
        QQuickItem *bar = item(QStringLiteral("snackbar"));
        QVERIFY(bar->mapToScene(QPointF(0, bar->height())).y() <= 140.5);
        nav->snackDismissed();
        drag(item(names::kit::sheetHandle), 120, 6, 4);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(nav->property("sheetsOpen").toInt(), 0);
    }

    // The account tab and the devices page refresh when pulled down far enough and let go; a short
    // pull only springs back. The account tab says which while it is pulled.
    void pulledPagesRefresh_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("path"); // one of the requests a refresh sends
        QTest::addColumn<QString>("hint");
        QTest::newRow("account") << names::account::list << "/api/v1/customer/quota" << names::account::pullHint;
        QTest::newRow("devices") << names::devices::list << "/api/v1/customer/app_devices" << QString();
    }
    void pulledPagesRefresh() {
        QFETCH(QString, list);
        QFETCH(QString, path);
        QFETCH(QString, hint);
        if (list == QLatin1String(names::account::list))
            state->setHomeTab(HomeTab::Account);
        else
            nav->push(QStringLiteral("account/DevicesPage.qml"), QVariantMap{});
        QVERIFY(waitFor(list));
        QQuickItem *flick = item(list);
        QTRY_VERIFY(backend->countTo(path) >= 1);
        QTest::qWait(300); // the first load's requests are all in
        const int before = backend->countTo(path);

        drag(flick, 40, 8, 20); // short of the threshold
        QTRY_COMPARE(flick->property("contentY").toReal(), 0.0);
        QTest::qWait(200);
        QCOMPARE(backend->countTo(path), before);

        drag(flick, 220, 12, 20, false);
        if (!hint.isEmpty())
            QTRY_COMPARE(text(hint), QStringLiteral("松开刷新"));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, dragEnd, 20);
        QTRY_VERIFY(backend->countTo(path) > before);
        QTRY_COMPARE(flick->property("contentY").toReal(), 0.0);
        if (!hint.isEmpty())
            QVERIFY(waitGone(hint));
    }

    // A page whose list gets no answer says so over a "重试" button; the button loads it again.
    void listPagesRetryAfterNoAnswer_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("parts"); // error block, its text, its button, the list
        QTest::newRow("devices") << "account/DevicesPage.qml" << "/api/v1/customer/app_devices"
                                 << QStringList{names::devices::error, names::devices::errorText, names::devices::retry,
                                                names::devices::list};
        QTest::newRow("security log") << "account/SecurityLogPage.qml" << "/api/v1/customer/security_log"
                                      << QStringList{names::seclog::error, names::seclog::errorText, names::seclog::retry,
                                                     names::seclog::list};
    }
    void listPagesRetryAfterNoAnswer() {
        QFETCH(QString, file);
        QFETCH(QString, path);
        QFETCH(QStringList, parts);
        const QString &error = parts[0], &errorText = parts[1], &retry = parts[2], &list = parts[3];
        backend->setFault(path, fakes::Fault::dropped());
        nav->push(file, QVariantMap{});
        QVERIFY(waitFor(error));
        QCOMPARE(text(errorText), kNoAnswerText);
        QVERIFY(!item(list));
        shot(error);
        backend->clearFault(path);
        click(retry);
        QVERIFY(waitFor(list));
        QVERIFY(waitGone(error));
    }

    // The message stays when the dialog that asked for it closes; its action answers true.
    void snackOutlivesTheDialog() {
        auto answer = nav->confirm(ConfirmOptions{QStringLiteral("加购流量包"), {}, QStringLiteral("关闭"), QStringLiteral("加购"), false});
        QVERIFY(waitFor(names::confirm::dialog));
        auto acted = nav->snack(QStringLiteral("余额不足，请先充值"), SnackOptions{4000, QStringLiteral("去充值"), false});
        QVERIFY(waitFor(QStringLiteral("snackbar")));
        click(names::confirm::no);
        QVERIFY(!QCoro::waitFor(std::move(answer)));
        QVERIFY(waitGone(names::confirm::dialog));
        QCOMPARE(text(names::snackbar::text), QStringLiteral("余额不足，请先充值"));
        QCOMPARE(text(names::snackbar::action), QStringLiteral("去充值"));
        shot(QStringLiteral("kit-snack-action"));
        click(names::snackbar::action);
        QVERIFY(QCoro::waitFor(std::move(acted)));
        QVERIFY(waitGone(QStringLiteral("snackbar")));

        nav->showSnack(QStringLiteral("已复制"), SnackOptions{4000, {}, true});
        QVERIFY(waitFor(QStringLiteral("toast")));
        QCOMPARE(text(names::toast::text), QStringLiteral("已复制"));
    }
};

QTEST_MAIN(TestKitWindow)
#include "test_kit_window.moc"
