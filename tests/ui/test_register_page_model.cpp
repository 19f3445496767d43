// The registration screen: validation, the contact type, the agreement text, and the request
// against the fake backend (fields, the absent contact account; no answer is in test_request_guard).
#include "api/token_storage.h"
#include "fake_backend.h"
#include "ui/auth/register_page_model.h"
#include "state/app_state.h"
#include "support/signed_in.h"
#include "support/wait.h"
#include <QtTest>

using namespace tavro;
using test::waitOrThrow;
using fakes::FakeBackend;

// Each test gets its own signed-in world object, holding a fake backend and an application state,
// and drives a fresh RegisterPageModel against it. The checks look at both ends: the Outcome the
// screen receives and the form fields the backend recorded.
class TestRegisterPageModel : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    // Both pointers borrow from world. They are set by init and are invalid once cleanup has reset
    // it.
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;

    // Ticks the agreement as well, since submitTask does nothing without it.
    void fill(RegisterPageModel &m, const QString &name, const QString &phone, const QString &password) {
        m.setName(name);
        m.setPhone(phone);
        m.setPassword(password);
        m.setAgreed(true);
    }
    Outcome submit(RegisterPageModel &m) { return waitOrThrow(m.submitTask()); }

private slots:
    void init() {
        world = std::make_unique<test::SignedIn>();
        QVERIFY(world->start());
        backend = &world->backend;
        state = world->state.get();
        // RegisterPageModel is built without arguments and finds the state through this
        // process-wide setting, so it must be set before a test creates a model.
        AppState::setCurrent(state);
    }
    void cleanup() {
        world.reset();
    }

    void validation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("refused");
        QTest::newRow("complete") << "张三" << "13900000000" << "secret" << false;
        // The name is judged without its surrounding spaces, so three spaces are no name.
        QTest::newRow("name of spaces") << "   " << "13900000000" << "secret" << true;
        QTest::newRow("no phone") << "张三" << " " << "secret" << true;
        QTest::newRow("five characters") << "张三" << "13900000000" << "12345" << true;
        // Two spaces, "12" and two spaces make six characters. The password is not trimmed, unlike
        // the name and the phone.
        QTest::newRow("six counted as typed") << "张三" << "13900000000" << "  12  " << false;
    }
    void validation() {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, password);
        QFETCH(bool, refused);
        // One message covers all three faults, and an empty string means the form is accepted.
        QCOMPARE(register_page::refusal(name, phone, password),
                 refused ? QStringLiteral("姓名/手机号必填·密码至少 6 位") : QString());
    }

    void contactType() {
        RegisterPageModel m;
        QCOMPARE(m.contactType(), QStringLiteral("wechat"));
        m.setContactType("telegram");
        QCOMPARE(m.contactTypeIndex(), 1);
        m.setContactType(QString()); // cleared
        QCOMPARE(m.contactType(), QStringLiteral("wechat"));
        const auto types = m.contactTypes();
        QCOMPARE(types.size(), 2);
        QCOMPARE(types[0].toMap().value("label").toString(), QStringLiteral("微信"));
        QCOMPARE(types[1].toMap().value("value").toString(), QStringLiteral("telegram"));
    }

    void agreementHeadingsAndVersion() {
        const QString text = register_page::agreementText();
        QVERIFY(text.startsWith(QStringLiteral("Tavro 海外专线服务须知与用户协议\n")));
        const QStringList headings{"一、关于本服务", "二、您的身份与用途承诺", "三、禁止的行为",
                                   "四、行为治理与违约后果", "五、我们监测什么、不监测什么", "六、其他"};
        qsizetype at = 0;
        for (const QString &h : headings) {
            // The newlines on both sides make sure that the heading fills its line. A missing
            // heading gives -1, which fails the check below just like one that comes too early.
            const qsizetype next = text.indexOf(u'\n' + h + u'\n', at);
            QVERIFY2(next > at, qPrintable(h)); // present, on its own line, in order
            at = next;
        }
        QVERIFY(text.contains(register_page::kAgreementVersion));
        // The bounds catch a text that was cut short or included twice: twice the smallest
        // accepted length, 1001, is already above 1699.
        QVERIFY(text.size() > 1000 && text.size() < 1700);
    }

    void buttonNeedsTheBox() {
        RegisterPageModel m;
        QVERIFY(!m.canSubmit());
        QCOMPARE(submit(m).text, QString()); // the button is disabled: not even the validation message
        m.setAgreed(true);
        // The other fields are still empty, so the button depends on the box and not on the form's
        // content. Validation happens only on submit.
        QVERIFY(m.canSubmit());
    }

    // The box is ticked by fill, so it is the password that stops the request, and it does so
    // before anything reaches the backend.
    void shortPasswordSendsNothing() {
        RegisterPageModel m;
        fill(m, "张三", "13900000000", "12345");
        QCOMPARE(submit(m).text, QStringLiteral("姓名/手机号必填·密码至少 6 位"));
        QCOMPARE(backend->countTo("/api/v1/customer/register"), 0);
    }

    void registersWithoutContactAccount() {
        RegisterPageModel m;
        // The spaces show what is cleaned before sending: name and phone arrive trimmed, while the
        // password arrives exactly as typed.
        fill(m, " 张三 ", " 13900000000 ", " pass word ");
        m.setContactAccount("   ");
        const Outcome done = submit(m);
        QCOMPARE(done.text, QStringLiteral("账号创建成功，欢迎来到 Tavro"));
        QVERIFY(done.close); // back to the sign-in screen
        const auto sent = backend->requestsTo("/api/v1/customer/register");
        // This must hold before sent[0] is read below.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].formValue("name"), QStringLiteral("张三"));
        QCOMPARE(sent[0].formValue("phone"), QStringLiteral("13900000000"));
        QCOMPARE(sent[0].formValue("password"), QStringLiteral(" pass word "));
        QCOMPARE(sent[0].formValue("contact_type"), QStringLiteral("wechat"));
        QCOMPARE(sent[0].formValue("agreed_version"), register_page::kAgreementVersion);
        // An account of spaces only leaves the field out of the request altogether, rather than
        // sending it empty.
        QVERIFY(!sent[0].hasForm("contact_account"));
        QVERIFY(!state->authController()->loggedIn()); // registering does not sign in
    }

    void rejectedKeepsTheForm() {
        RegisterPageModel m;
        fill(m, "张三", "13800000000", "secret"); // a demo account's phone
        m.setContactType("telegram");
        m.setContactAccount(" @zhang ");
        const Outcome refused = submit(m);
        QCOMPARE(refused.text, QStringLiteral("该手机号已注册"));
        QVERIFY(!refused.close);
        QCOMPARE(m.phone(), QStringLiteral("13800000000"));
        // value(0) gives an empty request if none was sent, so the test then fails on the
        // comparison instead of reading past the end.
        QCOMPARE(backend->requestsTo("/api/v1/customer/register").value(0).formValue("contact_account"), QStringLiteral("@zhang"));
    }
};

QTEST_MAIN(TestRegisterPageModel)
#include "test_register_page_model.moc"
