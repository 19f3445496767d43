// The per-user encrypted key-value store: round trip, sealing, and bad files read as empty.
#include "platform/platform.h"
#include "support/test_env.h"
#include <QDir>
#include <QFile>
#include <QtTest>

using namespace tavro;
using tavro::test::TestEnv;

class TestSecureStore : public QObject {
    Q_OBJECT
private slots:
    void roundTripIsSealedAndPrivate() {
        TestEnv env;
        auto store = platform::Platform::get().secureStore;
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("k"))), std::nullopt);
        QCoro::waitFor(store->write(QStringLiteral("tavro_access_token"), QStringLiteral("secret-value-中文")));
        QCoro::waitFor(store->write(QStringLiteral("other"), QStringLiteral("2")));
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("tavro_access_token"))), QStringLiteral("secret-value-中文"));
        const QString file = env.supportDir() + QStringLiteral("/secure_store.dat");
        QVERIFY(!TestEnv::readFile(file).contains("secret-value"));
        QCOMPARE(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        QCOMPARE(QFileInfo(env.supportDir() + QStringLiteral("/store.key")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QCoro::waitFor(store->remove(QStringLiteral("tavro_access_token")));
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("tavro_access_token"))), std::nullopt);
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("other"))), QStringLiteral("2"));
    }

    void badFilesReadAsEmpty_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x00\x01 garbage", 10);
        QTest::newRow("truncated header") << QByteArray("TVS1abc");
        QTest::newRow("tampered") << QByteArray("TVS1") + QByteArray(80, 'x');
    }
    void badFilesReadAsEmpty() {
        QFETCH(QByteArray, content);
        TestEnv env;
        QDir().mkpath(env.supportDir());
        QFile f(env.supportDir() + QStringLiteral("/secure_store.dat"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        auto store = platform::Platform::get().secureStore;
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("tavro_device_id"))), std::nullopt);
        // A write then starts a fresh store.
        QCoro::waitFor(store->write(QStringLiteral("a"), QStringLiteral("b")));
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("a"))), QStringLiteral("b"));
    }

    void lostKeyReadsAsEmpty() {
        TestEnv env;
        auto store = platform::Platform::get().secureStore;
        QCoro::waitFor(store->write(QStringLiteral("a"), QStringLiteral("b")));
        QFile::remove(env.supportDir() + QStringLiteral("/store.key"));
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("a"))), std::nullopt);
    }
};

QTEST_MAIN(TestSecureStore)
#include "test_secure_store.moc"
