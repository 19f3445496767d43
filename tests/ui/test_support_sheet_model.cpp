// The support sheet's submit path against the fake backend: the 300-character stop, the backend's
// message or the default confirmation, one ticket per press (a failure that keeps the description
// is in test_request_guard).
#include "ui/diagnosis/support_sheet_model.h"
#include "fake_backend.h"
#include "api/token_storage.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "support/signed_in.h"
#include "support/wait.h"
#include <QtTest>

using namespace tavro;
using fakes::FakeBackend;
using fakes::Fault;
using test::waitOrThrow;

class TestSupportSheetModel : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;
    const QString phone = QStringLiteral("13800000000");
    const QString ticketPath = QStringLiteral("/api/ticket");

private slots:
    void init() {
        world = std::make_unique<test::SignedIn>();
        platform::Platform::set(platform::Platform::makeNative());
        QVERIFY(world->start());
        backend = &world->backend;
        state = world->state.get();
        world->signIn(phone);
    }
    void cleanup() { world.reset(); }

    void submitPath() {
        SupportSheetModel vm(state, nullptr);
        QVERIFY(waitOrThrow(vm.prepareWith({})).ok);
        QVERIFY(!vm.snapshot().isEmpty());
        vm.setDescription(QString(400, QLatin1Char('x')));
        QCOMPARE(vm.description().size(), SupportSheetModel::kMaxLength);
        QCOMPARE(vm.counter(), QStringLiteral("300/300"));

        // An empty message gives the default confirmation.
        vm.setDescription(QStringLiteral("打不开网页"));
        backend->setFault(ticketPath, Fault::rawBody(R"({"ok":true,"msg":""})"));
        Outcome r = waitOrThrow(vm.submitTask());
        QVERIFY(r.ok);
        QVERIFY(r.close);
        QCOMPARE(r.text, QStringLiteral("工单已提交，Tavro 将在 24 小时内回复。"));

        // The backend's own message, and the ticket carries the description with the snapshot.
        backend->clearFaults();
        const int before = backend->countTo(ticketPath);
        auto first = vm.submitTask();
        QVERIFY(vm.submitting());
        QCOMPARE(waitOrThrow(vm.submitTask()).text, QString()); // a second press sends nothing
        r = waitOrThrow(std::move(first));
        QCOMPARE(r.text, QStringLiteral("已提交，我们会尽快联系您"));
        QCOMPARE(backend->countTo(ticketPath), before + 1);
        const QString ticket = backend->tickets(phone).last();
        QVERIFY(ticket.contains(QStringLiteral("打不开网页")));
        QVERIFY(ticket.contains(vm.snapshot()));
    }

    // Closed by hand while the ticket is on its way: the ticket still goes, but its outcome belongs
    // to a sheet no longer shown and says nothing.
    void closedByHandSaysNothing() {
        SupportSheetModel vm(state, nullptr);
        QVERIFY(waitOrThrow(vm.prepareWith({})).ok);
        vm.setDescription(QStringLiteral("打不开网页"));
        backend->setFault(ticketPath, Fault::delayed(200));
        auto sending = vm.submitTask();
        vm.discard();
        QVERIFY(vm.description().isEmpty());
        const Outcome r = waitOrThrow(std::move(sending));
        QVERIFY(!r.ok);
        QVERIFY(!r.close);
        QCOMPARE(r.text, QString());
        QCOMPARE(backend->tickets(phone).size(), 1);
    }
};

QTEST_MAIN(TestSupportSheetModel)
#include "test_support_sheet_model.moc"
