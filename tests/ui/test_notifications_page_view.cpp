// The notifications screen: kinds, card times, tap routing, and its view model
// against the fake backend (update item first, taps, mark all read, failures).
#include "api/token_storage.h"
#include "fake_backend.h"
#include "model/notifications.h"
#include "ui/messages/notifications_page_model.h"
#include "ui/messages/notifications_page_view.h"
#include "state/app_state.h"
#include "support/signed_in.h"
#include "support/wait.h"
#include "support/object_names.h"
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Checks the notifications screen at three levels. The plain functions for styles, taps, times and
// the update card are compared with tables of inputs and results. The view model then runs against
// a fake backend, so a tap can be followed from the card list to the request, the home tab and the
// unread count of the notification center. Last, the real QML page is created in a window and
// searched by object name. The import macro on this line pulls in the statically linked QML module
// that the page is loaded from.
Q_IMPORT_QML_PLUGIN(TavroValdorPlugin)

using namespace tavro;
using test::waitOrThrow;
using namespace tavro::notifications_page;
using fakes::FakeBackend;
using fakes::Fault;

namespace {
// Fixed "now" for the time tests, so that their results do not depend on when they run. The text
// has no UTC offset, so Qt reads it as local time.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00"), Qt::ISODate);
// A positive argument goes back in time and a negative one forward: iso(90) is 11:58:30 on the
// same day, iso(-600) is 12:10:00.
QString iso(qint64 secsBefore) { return kNow.addSecs(-secsBefore).toString(Qt::ISODate); }

// Depth-first search through the visual children, where the first match wins. A hidden item ends
// its branch, so a null result means "not on the screen", whether the item is hidden or was never
// created.
QQuickItem *findVisible(QQuickItem *item, const QString &name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisible(child, name))
            return found;
    return nullptr;
}

// Sets only what tapAction() is tested on; the other fields keep their defaults, and a test sets
// local itself.
Item item(const QString &id, const QString &kind, bool unread) {
    Item i;
    i.id = id;
    i.kind = kind;
    i.unread = unread;
    return i;
}
} // namespace

class TestNotificationsPageView : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    // Both raw pointers borrow from world. They are valid from init() until cleanup() destroys it,
    // and the next init() sets them again.
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;

    void signIn(const QString &phone) { world->signIn(phone); }
    // Returns the position in the whole card list, the same index that tap() takes, or -1 when no
    // card has this kind.
    int indexOfKind(const NotificationsPageModel &m, const QString &kind) {
        const auto cards = m.cards();
        for (int i = 0; i < cards.size(); ++i)
            if (cards[i].toMap().value("kind").toString() == kind)
                return i;
        return -1;
    }

private slots:
    // Qt Test calls this before each test function and each data row, so requests, faults and read
    // marks of one row cannot reach the next.
    void init() {
        world = std::make_unique<test::SignedIn>();
        QVERIFY(world->start());
        backend = &world->backend;
        state = world->state.get();
    }
    // Runs after the test function has returned, when the view models on its stack are already
    // gone, so none of those outlives the state it points to.
    void cleanup() {
        world.reset();
    }

    void kinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("billing_low") << "billing_low" << "wallet" << Tone::Warning;
        QTest::newRow("billing_renewed") << "billing_renewed" << "checkCircle" << Tone::Success;
        QTest::newRow("ip_changed") << "ip_changed" << "swapHoriz" << Tone::Secondary;
        QTest::newRow("quota_low") << "quota_low" << "dataUsage" << Tone::Warning;
        QTest::newRow("app_update") << "app_update" << "systemUpdate" << Tone::Brand;
        // A kind without a style of its own gets the bell icon and the secondary tone.
        QTest::newRow("other") << "welcome" << "notifications" << Tone::Secondary;
    }
    void kinds() {
        QFETCH(QString, kind);
        QFETCH(QString, icon);
        QFETCH(Tone, tone);
        // The inner parentheses keep the preprocessor from taking the comma between the braces as
        // a separator of macro arguments.
        QCOMPARE(kindStyle(kind), (KindStyle{icon, tone}));
    }

    // The markRead column is the id to report as read, and empty means nothing is sent. The
    // pending column is the action left for the account tab, empty for kinds that have none.
    void taps_data() {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("markRead");
        QTest::addColumn<QString>("pending");
        // The update card is unread and has an id, yet nothing is marked as read, because the
        // backend does not know this card.
        QTest::newRow("update item") << true << "app_update" << true << "__app_update__" << "" << "";
        QTest::newRow("unread billing_low") << false << "billing_low" << true << "12" << "12" << "topup";
        QTest::newRow("unread quota_low") << false << "quota_low" << true << "13" << "13" << "quota";
        QTest::newRow("read quota_low") << false << "quota_low" << false << "13" << "" << "quota";
        QTest::newRow("read ip_changed") << false << "ip_changed" << false << "14" << "" << "";
        // An unread notice without an id has nothing to send, but it still leads to the account
        // tab.
        QTest::newRow("unread without id") << false << "welcome" << true << "" << "" << "";
    }
    void taps() {
        QFETCH(bool, local);
        QFETCH(QString, kind);
        QFETCH(bool, unread);
        QFETCH(QString, id);
        QFETCH(QString, markRead);
        QFETCH(QString, pending);
        Item i = item(id, kind, unread);
        i.local = local;
        const TapAction a = tapAction(i);
        // The local flag alone decides the route: a local card starts the update and leaves the
        // screen open, while a notice from the backend opens the account tab and closes the
        // screen.
        QCOMPARE(a.startUpdate, local);
        QCOMPARE(a.markRead, markRead);
        QCOMPARE(a.pendingAccountAction, pending);
        QCOMPARE(a.toAccountTab, !local);
        QCOMPARE(a.close, !local);
    }

    void times_data() {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << "" << "";
        QTest::newRow("30 s") << iso(30) << "刚刚";
        // A time ahead of now, as a clock difference can produce, reads as "just now" and not as a
        // negative age.
        QTest::newRow("future") << iso(-600) << "刚刚";
        QTest::newRow("90 s") << iso(90) << "1分钟前";
        // Ages are cut down to whole units: 18010 seconds give 5 hours, and the 26 hours of the
        // next row give 1 day.
        QTest::newRow("5 h") << iso(5 * 3600 + 10) << "5小时前";
        QTest::newRow("26 h") << iso(26 * 3600) << "1天前";
        // Eight days back from 10 March is past the range of relative texts, so the date is shown.
        QTest::newRow("8 d") << iso(8 * 86400) << "2026-03-02";
        // Text that is not a date is cut to its first ten characters, here the nine letters of the
        // word and the space after it. Shorter text stays whole.
        QTest::newRow("garbage") << "yesterday at noon" << "yesterday ";
        QTest::newRow("short garbage") << "soon" << "soon";
    }
    void times() {
        QFETCH(QString, at);
        QFETCH(QString, text);
        QCOMPARE(timeText(at, kNow), text);
    }

    // Without release notes the card body falls back to a fixed prompt; with notes it shows them.
    // The item's time comes from the now that is passed in, so its age starts at zero.
    void updateItem() {
        UpdateInfo offer;
        offer.latest = QStringLiteral("0.2.0");
        const Item i = localUpdateItem(offer, kNow);
        QCOMPARE(i.id, QStringLiteral("__app_update__"));
        QCOMPARE(i.title, QStringLiteral("有新版本 v0.2.0"));
        QCOMPARE(i.body, QStringLiteral("点击前往账户中心更新"));
        QVERIFY(i.unread && i.local);
        QCOMPARE(timeText(i.at, kNow), QStringLiteral("刚刚"));
        offer.notes = QStringLiteral("修复若干问题");
        QCOMPARE(localUpdateItem(offer, kNow).body, QStringLiteral("修复若干问题"));
    }

    // ---- the view model against the fake backend

    void updateItemAloneThenTapped() {
        signIn("13800000001");
        // The empty list is set before the model is created, because the model starts loading
        // without a further call.
        backend->setFault("/api/v1/customer/notifications", Fault::rawBody(R"({"ok":true,"data":{"unread":0,"items":[]}})"));
        NotificationsPageModel m(state, true, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !m.loading(); }));
        QVERIFY(m.empty());
        QVERIFY(!m.markAllShown());
        UpdateInfo offer;
        offer.latest = QStringLiteral("0.2.0");
        // The offer arrives after the list has loaded, and the card must appear at once, with no
        // new load.
        state->setAvailableUpdate(offer);
        QCOMPARE(m.cards().size(), 1);
        const QVariantMap card = m.cards()[0].toMap();
        QVERIFY(card.value("local").toBool());
        QCOMPARE(card.value("time").toString(), QStringLiteral("刚刚"));
        QSignalSpy update(&m, &NotificationsPageModel::updateRequested);
        // The tap only emits updateRequested. The screen stays open and the home tab does not
        // change.
        QVERIFY(!m.tap(0).close);
        QCOMPARE(update.size(), 1);
        QCOMPARE(state->homeTab(), int(HomeTab::Connection));
    }

    void tapOnUnreadQuotaLowRoutesAndBadgeFollows() {
        signIn("13800000002"); // billing_low and quota_low, both unread
        // Created on the heap so that the test can destroy the model at a chosen moment, while the
        // request started by the tap may still be under way.
        NotificationsPageModel *m = new NotificationsPageModel(state, true, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !m->loading(); }));
        QCOMPARE(m->unread(), 2);
        QVERIFY(m->markAllShown());
        const int at = indexOfKind(*m, "quota_low");
        QVERIFY(at >= 0);
        // Read before the tap, because the model no longer exists when the request is compared
        // with this id.
        const QString id = m->cards()[at].toMap().value("id").toString();
        QVERIFY(m->tap(at).close);
        QCOMPARE(state->pendingAccountAction(), QStringLiteral("quota"));
        QCOMPARE(state->homeTab(), int(HomeTab::Account));
        delete m; // the screen closes with the tap
        // The request must reach the backend although its model is deleted, so it cannot depend on
        // the model's lifetime.
        QVERIFY(QTest::qWaitFor([&] { return backend->countTo("/api/v1/customer/notifications/read") == 1; }));
        QCOMPARE(backend->requestsTo("/api/v1/customer/notifications/read")[0].formValue("id"), id);
        // The poll runs at once although the screen is gone.
        QVERIFY(QTest::qWaitFor([&] { return state->notifCenter()->unread() == 1; }));
    }

    void tapOnReadNoticeSendsNothing() {
        signIn("13800000000"); // ip_changed is read
        // A leftover action is set first. Finding it empty after the tap proves that the tap
        // cleared it, which an untouched empty value would not.
        state->setPendingAccountAction("topup");
        NotificationsPageModel m(state, true, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !m.loading(); }));
        m.tap(indexOfKind(m, "ip_changed"));
        QCOMPARE(state->pendingAccountAction(), QString());
        QCOMPARE(state->homeTab(), int(HomeTab::Account));
        // No event announces a request that is not sent, so a wrongly sent one gets a short time
        // to arrive before the count.
        QTest::qWait(100);
        QCOMPARE(backend->countTo("/api/v1/customer/notifications/read"), 0);
    }

    void markAllReadReloadsAndPolls() {
        signIn("13800000002");
        NotificationsPageModel m(state, true, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !m.loading(); }));
        // One poll by hand brings the badge to 2 first. Without it, the zero at the end could
        // simply mean that the badge was never filled.
        QCoro::waitFor(state->notifCenter()->tickTask());
        QCOMPARE(state->notifCenter()->unread(), 2);
        QVERIFY(waitOrThrow(m.markReadTask(QStringLiteral("all"))).ok);
        // value(0) yields an empty request when none was sent, so the comparison fails instead of
        // reading past the end of the list.
        QCOMPARE(backend->requestsTo("/api/v1/customer/notifications/read").value(0).formValue("id"), QStringLiteral("all"));
        QCOMPARE(m.unread(), 0);
        QVERIFY(!m.markAllShown());
        QCOMPARE(m.cards()[0].toMap().value("unread").toBool(), false);
        // The badge follows through a poll of its own, which may end after the mark-read task,
        // hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return state->notifCenter()->unread() == 0; }));
    }

    // The real page, loaded offscreen: its states as a person sees them (screenshots go to
    // TAVRO_SCREENSHOT_DIR when it is set).
    void screen_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("noItems");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<QString>("shot");
        QTest::newRow("empty") << "13800000001" << true << false << "notif-empty";
        QTest::newRow("update item only") << "13800000001" << true << true << "notif-update-only";
        // The local card comes first at index 0 and the account's own notices follow from index 1.
        QTest::newRow("mixed read and unread") << "13800000000" << false << true << "notif-mixed-local";
    }
    void screen() {
        QFETCH(QString, phone);
        QFETCH(bool, noItems);
        QFETCH(bool, offer);
        QFETCH(QString, shot);
        signIn(phone);
        // The QML engine creates the page without being given a state, so the current state is set
        // before create() and taken back at the end.
        AppState::setCurrent(state);
        if (noItems)
            backend->setFault("/api/v1/customer/notifications", Fault::rawBody(R"({"ok":true,"data":{"unread":0,"items":[]}})"));
        if (offer) {
            UpdateInfo u;
            u.latest = QStringLiteral("0.2.0");
            u.notes = QStringLiteral("更稳定的重连与更快的启动");
            state->setAvailableUpdate(u);
        }
        // Declaration order matters: locals are destroyed in reverse, so the page goes before the
        // window and the engine it depends on.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickWindow window;
        window.resize(420, 760);
        window.setColor(QColor("#0E1116"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/TavroValdor/messages/NotificationsPage.qml")));
        std::unique_ptr<QObject> page(component.create());
        QVERIFY2(page, qPrintable(component.errorString()));
        auto *root = qobject_cast<QQuickItem *>(page.get());
        // The visual parent puts the page into the window's scene, where find() starts searching.
        // Ownership stays with the unique_ptr. Nothing else sizes the page, so the next line does.
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(420, 760));
        window.show();
        auto find = [&](const QString &n) { return findVisible(window.contentItem(), n); };
        // A missing item gives an empty text, so comparing with a non-empty text also proves that
        // the item is visible.
        auto text = [&](const QString &n) { QQuickItem *i = find(n); return i ? i->property("text").toString() : QString(); };
        QVERIFY(QTest::qWaitFor([&] { return !find(names::notif::loading); }));
        if (noItems && !offer) {
            QCOMPARE(text(names::notif::empty), QStringLiteral("暂无通知"));
        } else if (noItems) {
            QVERIFY(!find(names::notif::empty));
            QVERIFY(QTest::qWaitFor([&] { return find(names::notif::card(0)) != nullptr; }));
            QCOMPARE(text(names::notif::title(0)), QStringLiteral("有新版本 v0.2.0"));
            QCOMPARE(text(names::notif::time(0)), QStringLiteral("刚刚"));
            QVERIFY(!find(names::notif::card(1)));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return find(names::notif::card(3)) != nullptr; }));
            QCOMPARE(text(names::notif::title(0)), QStringLiteral("有新版本 v0.2.0"));
            QVERIFY(find(names::notif::stripe(1))); // the unread quota notice
            QVERIFY(!find(names::notif::stripe(2)));
        }
        // The button depends on the backend's notices alone: the unread update card by itself does
        // not bring it up.
        QCOMPARE(find(names::notif::markAll) != nullptr, !noItems);
        QTest::qWait(100);
        const QString dir = test::screenshotDir();
        // Without a directory only the picture is skipped; the checks above have already run.
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(window.grabWindow().save(dir + u'/' + shot + QStringLiteral(".png")));
        }
        AppState::setCurrent(nullptr);
    }

    void failures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("snack");
        QTest::newRow("load refused") << "/api/v1/customer/notifications" << false << "加载失败，请重试" << "";
        QTest::newRow("mark read refused") << "/api/v1/customer/notifications/read" << false << "" << "操作失败，请重试";
    }
    void failures() {
        QFETCH(QString, path);
        QFETCH(bool, drop);
        QFETCH(QString, error);
        QFETCH(QString, snack);
        signIn("13800000002");
        // The msg is empty on purpose, so the model has to supply its own text for the failure.
        backend->setFault(path, drop ? Fault::dropped() : Fault::rawBody(R"({"ok":false,"msg":""})", "application/json", 400));
        NotificationsPageModel m(state, true, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !m.loading(); }));
        QCOMPARE(m.error(), error);
        // An empty snack marks the row where the load itself fails, and that row ends here. In the
        // other row the list loads, and only marking as read is refused.
        if (snack.isEmpty())
            return;
        QCOMPARE(waitOrThrow(m.markReadTask(QStringLiteral("all"))).text, snack);
        QCOMPARE(m.unread(), 2); // the list stays as it was
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file and not in
// a header.
QTEST_MAIN(TestNotificationsPageView)
#include "test_notifications_page_view.moc"
