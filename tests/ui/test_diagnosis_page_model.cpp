// The diagnosis screen's model over a run against loopback fakes: an unreadable device identifier
// gives the error card, closing or cancelling drops the run's later reports, and a re-check starts
// from empty cards.
#include "ui/diagnosis/diagnosis_page_model.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "fake_connectivity.h"
#include "fake_stun.h"
#include "memory_secure_store.h"
#include "mini_http.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "support/signed_in.h"
#include <QtTest>

using namespace tavro;
using namespace std::chrono_literals;
using fakes::FakeBackend;
using fakes::FakeConnectivity;
using fakes::FakeStunServer;

namespace {

const QString kExit = QStringLiteral("45.77.10.20");

QStringList statesOf(const DiagnosisPageModel &vm) {
    QStringList out;
    for (const QVariant &c : vm.cards())
        out << c.toMap().value(QStringLiteral("state")).toString();
    return out;
}

} // namespace

class TestDiagnosisPageModel : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    std::shared_ptr<fakes::MemorySecureStore> store;
    std::unique_ptr<FakeConnectivity> connectivity;
    std::unique_ptr<FakeStunServer> stun;
    std::unique_ptr<fakes::MiniHttpServer> echo;
    DiagnosisService::Timing timing;
    DiagnosisService::Settings settings;
    int echoRequests = 0;

    std::unique_ptr<DiagnosisPageModel> page() {
        auto vm = std::make_unique<DiagnosisPageModel>(world->state.get(), timing, settings);
        vm->setAutoStart(false);
        return vm;
    }

private slots:
    void init() {
        world = std::make_unique<test::SignedIn>();
        store = std::make_shared<fakes::MemorySecureStore>();
        platform::Platform p = platform::Platform::makeNative();
        p.secureStore = store;
        platform::Platform::set(p);
        connectivity = std::make_unique<FakeConnectivity>();
        stun = std::make_unique<FakeStunServer>();
        echoRequests = 0;
        echo = std::make_unique<fakes::MiniHttpServer>([this](const fakes::HttpRequest &) {
            ++echoRequests;
            fakes::HttpResponse r;
            r.body = QByteArrayLiteral("{\"ip\":\"45.77.10.20\"}");
            return r;
        });
        QVERIFY(world->start() && connectivity->start() && stun->start() && echo->listen());
        world->backend.setExitIp(kExit);
        stun->setMappedAddress(kExit);
        world->signIn(QStringLiteral("13800000000"));
        timing.connectivityTimeout = 400ms;
        timing.echoTimeout = 400ms;
        timing.dnsTimeout = 2000ms;
        timing.stunResolveTimeout = 300ms;
        timing.stunAnswerTimeout = 150ms;
        settings.connectivityUrl = QUrl(connectivity->url());
        settings.echoUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(echo->port()));
        settings.dnsTestHost = QStringLiteral("localhost");
        settings.stunServers = {{QStringLiteral("127.0.0.1"), stun->port()}};
    }
    void cleanup() {
        world.reset();
        echo.reset();
        stun.reset();
        connectivity.reset();
    }

    void deviceIdUnreadableShowsTheErrorCard() {
        store->failing = true;
        auto vm = page();
        vm->start();
        QTRY_VERIFY(!vm->running());
        QCOMPARE(vm->errorText(), diagnosis_page::kNoDeviceId);
        QVERIFY(vm->view().errorShown);
        QVERIFY(!vm->done());
        QCOMPARE(connectivity->requests(), 0); // nothing was checked without an identifier
    }

    // A finished run, then a re-check: the old verdicts go at once and the new run fills them again.
    void recheckStartsFromEmptyCards() {
        auto vm = page();
        vm->start();
        QTRY_VERIFY_WITH_TIMEOUT(vm->done(), 10000);
        QVERIFY(!statesOf(*vm).contains(QStringLiteral("waiting")));
        const QStringList before = statesOf(*vm);

        connectivity->setDelayMs(300);
        vm->start();
        QVERIFY(vm->running());
        QVERIFY(!vm->done());
        // The first check reports itself running at once; the others wait again.
        QCOMPARE(statesOf(*vm), (QStringList{QStringLiteral("running"), QStringLiteral("waiting"),
                                             QStringLiteral("waiting"), QStringLiteral("waiting")}));
        QVERIFY(!vm->summaryShown());
        vm->start(); // a second tap while running starts nothing
        QTRY_VERIFY_WITH_TIMEOUT(vm->done(), 10000);
        QCOMPARE(statesOf(*vm), before);
        QCOMPARE(connectivity->requests(), 2);
    }

    // Cancelled mid-check: the screen stops at once and the check's late verdict changes nothing.
    void cancelDropsLaterReports() {
        connectivity->setDelayMs(300);
        auto vm = page();
        vm->start();
        QTRY_COMPARE(statesOf(*vm).value(0), QStringLiteral("running"));
        vm->cancel();
        QVERIFY(!vm->running());
        const QStringList atCancel = statesOf(*vm);
        QTest::qWait(800);
        QCOMPARE(statesOf(*vm), atCancel);
        QVERIFY(!vm->done());
        QCOMPARE(connectivity->requests(), 1);
    }

    // Closed mid-check: the run ends at its next report without touching the destroyed screen and
    // goes no further.
    void closingEndsTheRun() {
        connectivity->setDelayMs(300);
        auto vm = page();
        vm->start();
        QTRY_COMPARE(statesOf(*vm).value(0), QStringLiteral("running"));
        vm.reset();
        QTest::qWait(1200);
        QCOMPARE(connectivity->requests(), 1);
        QCOMPARE(echoRequests, 0);
    }
};

QTEST_MAIN(TestDiagnosisPageModel)
#include "test_diagnosis_page_model.moc"
