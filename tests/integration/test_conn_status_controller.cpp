// The status controller: mirroring, the recovered and interrupted notifications, and the texts of
// connect and disconnect, with the real service against the fake backend.
#include "api/token_storage.h"
#include "fake_backend.h"
#include "recording_notifier.h"
#include "state/app_state.h"
#include "state/conn_status_controller.h"
#include "support/test_env.h"
#include <QCoro/QCoroTask>
#include <QtTest>

using namespace tavro;
using tavro::fakes::FakeBackend;

namespace {
const QString kRecovered = QStringLiteral("海外专线已恢复连接。");
const QString kDropped = QStringLiteral("海外专线连接中断，正在持续重试。请检查本地网络。");
} // namespace

class TestConnStatusController : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestEnv> env;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<AppState> state;
    std::shared_ptr<test::RecordingNotifier> notifier;

    ConnectionService &service() { return state->connectionService(); }
    ConnStatusController &controller() { return *state->connStatus(); }
    void statuses(std::initializer_list<ConnStatus> list) {
        for (ConnStatus s : list)
            emit service().statusChanged(s);
    }

private slots:
    void init() {
        env = std::make_unique<test::TestEnv>();
        notifier = std::make_shared<test::RecordingNotifier>();
        auto facilities = platform::Platform::makeNative();
        facilities.notifier = notifier;
        platform::Platform::set(facilities);
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        AppState::Options o;
        o.backendUrl = QUrl(backend->baseUrl());
        state = std::make_unique<AppState>(o);
        state->connStatus(); // the controller listens from here on
    }
    void cleanup() {
        state.reset();
        backend.reset();
        env.reset();
    }

    void mirrorsAndAnnouncesOnlyRecoveries() {
        QSignalSpy changes(&controller(), &ConnStatusController::statusChanged);
        statuses({ConnStatus::connecting, ConnStatus::connected});
        QCOMPARE(controller().status(), ConnStatus::connected);
        QCOMPARE(controller().label(), QStringLiteral("已连接"));
        QVERIFY(notifier->shown.isEmpty()); // a user connect is not a recovery
        statuses({ConnStatus::reconnecting, ConnStatus::connected});
        QCOMPARE(notifier->bodies(), QStringList{kRecovered});
        QCOMPARE(notifier->shown.first().first, QStringLiteral("Tavro Valdor"));
        QCOMPARE(changes.size(), 4);
    }

    void interruptionAnnouncedOncePerDrop() {
        statuses({ConnStatus::connected, ConnStatus::reconnecting, ConnStatus::error, ConnStatus::reconnecting,
                  ConnStatus::error});
        QCOMPARE(notifier->bodies(), QStringList{kDropped});
        // A connected in between arms it again.
        statuses({ConnStatus::connected, ConnStatus::reconnecting, ConnStatus::error});
        QCOMPARE(notifier->bodies(), (QStringList{kDropped, kDropped}));
        // An error not coming from a reconnect is no interruption.
        statuses({ConnStatus::connecting, ConnStatus::error});
        QCOMPARE(notifier->shown.size(), 2);
    }

    void failingNotifierIsIgnored() {
        notifier->failing = true;
        statuses({ConnStatus::reconnecting, ConnStatus::connected});
        QCOMPARE(controller().status(), ConnStatus::connected);
    }

    void connectAndDisconnectTexts() {
        // A customer without an exit: the service's failure text comes back, the state is error.
        const auto pair = backend->issueTokens(QStringLiteral("13800000001"));
        QCoro::waitFor(state->tokenStorage()->saveTokens(pair.first, pair.second));
        QSignalSpy changes(&controller(), &ConnStatusController::statusChanged);
        auto task = controller().connect();
        QCOMPARE(controller().status(), ConnStatus::connecting); // at once, before the service acts
        QCOMPARE(QCoro::waitFor(std::move(task)), QStringLiteral("尚无出口身份，请先下单开通"));
        QCOMPARE(controller().status(), ConnStatus::error);
        QCOMPARE(QCoro::waitFor(controller().disconnect()), QStringLiteral("已断开"));
        QCOMPARE(controller().status(), ConnStatus::disconnected);
        QVERIFY(changes.size() >= 3);
    }
};

QTEST_MAIN(TestConnStatusController)
#include "test_conn_status_controller.moc"
