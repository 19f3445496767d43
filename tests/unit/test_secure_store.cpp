// The per-user encrypted key-value store: round trip, sealing, bad files read as empty, an
// unreadable store kept aside instead of overwritten, and a keyring out of reach that costs nothing.
#include "platform/linux/secure_store_linux.h"
#include "platform/platform.h"
#include "support/test_env.h"
#include "support/wait.h"
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QtTest>
#include <atomic>

using namespace tavro;
using tavro::test::TestEnv;

namespace {
// A desktop keyring that can be out of reach, counting its (blocking) calls and where they run.
class FakeKeyring final : public platform::Keyring {
public:
    // The two kinds of no key differ: nullopt means the keyring did not answer, while an empty
    // array from a reachable keyring means that nothing is stored in it yet. The call is counted
    // before the reachable check, so failed lookups count too.
    std::optional<QByteArray> lookup() override {
        ++lookups;
        if (QThread::currentThread() == qApp->thread())
            ++onUiThread;
        if (!reachable)
            return std::nullopt;
        // Lookups are expected on another thread than the test's, so key needs the mutex; the flag
        // and the counters are atomics for the same reason.
        QMutexLocker lock(&mutex);
        return key;
    }
    bool store(const QByteArray &k) override {
        if (!reachable)
            return false;
        QMutexLocker lock(&mutex);
        key = k;
        return true;
    }
    std::atomic<bool> reachable{true};
    std::atomic<int> lookups{0};
    std::atomic<int> onUiThread{0};
    QMutex mutex;
    QByteArray key;
};

// A store as a fresh process of the client would make it, over the given keyring.
std::shared_ptr<platform::SecureStore> storeWith(std::shared_ptr<FakeKeyring> keyring, const QString &dir) {
    // The lambda holds its own copy of dir, and the store and its cipher get the same function, so
    // the sealed file and any key file land in the same directory.
    auto dirFn = [dir] { return dir; };
    // Each call builds a new store and a new cipher. Two stores made here share just the keyring
    // object and what is on disk, which is what a restart would leave.
    return std::make_shared<platform::FileSecureStore>(dirFn, platform::makeSodiumCipher(keyring, dirFn));
}

// Returns bare file names without the directory, so a caller that opens one has to put dir in
// front again.
QStringList asideFiles(const QString &dir) {
    return QDir(dir).entryList({QStringLiteral("secure_store.dat.unreadable-*")}, QDir::Files);
}
} // namespace

class TestSecureStore : public QObject {
    Q_OBJECT
private slots:
    void roundTripIsSealedAndPrivate() {
        TestEnv env;
        auto store = platform::Platform::get().secureStore;
        // Nothing has been written yet, so this also covers a missing file: the read gives nullopt
        // and does not throw.
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("k"))), std::nullopt);
        QCoro::waitFor(store->write(QStringLiteral("tavro_access_token"), QStringLiteral("secret-value-中文")));
        // The second entry is there for the removal below, which must take out one key and leave
        // the other readable.
        QCoro::waitFor(store->write(QStringLiteral("other"), QStringLiteral("2")));
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("tavro_access_token"))), QStringLiteral("secret-value-中文"));
        const QString file = env.supportDir() + QStringLiteral("/secure_store.dat");
        QVERIFY(!TestEnv::readFile(file).contains("secret-value"));
        // The mask keeps just the group and other read bits, so the comparison with an empty set
        // fails if either is on, whatever the owner's bits are.
        QCOMPARE(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        QCOMPARE(QFileInfo(env.supportDir() + QStringLiteral("/store.key")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QCoro::waitFor(store->remove(QStringLiteral("tavro_access_token")));
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("tavro_access_token"))), std::nullopt);
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("other"))), QStringLiteral("2"));
    }

    void badFilesReadAsEmpty_data() {
        QTest::addColumn<QByteArray>("content");
        // The length is given because the data starts with a zero byte: 2 bytes plus the 8 of "
        // garbage" make 10. Without it the array would end at that first byte and the row would
        // test an empty file.
        QTest::newRow("garbage") << QByteArray("\x00\x01 garbage", 10);
        QTest::newRow("truncated header") << QByteArray("TVS1abc");
        QTest::newRow("tampered") << QByteArray("TVS1") + QByteArray(80, 'x');
    }
    void badFilesReadAsEmpty() {
        QFETCH(QByteArray, content);
        TestEnv env;
        // The bad file is planted before the store has written anything, so the directory may not
        // exist yet.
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
        // The same store object carries on after its key file is deleted, so the read below also
        // shows that it does not answer from a key or value remembered from the write.
        QFile::remove(env.supportDir() + QStringLiteral("/store.key"));
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("a"))), std::nullopt);
    }

    // A store whose key is gone is never replaced by an empty one: it is kept aside, dated, and logged.
    void unreadableStoreIsKeptAside_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("key file replaced") << "replace";
        QTest::newRow("key file deleted") << "delete";
        QTest::newRow("store file damaged") << "garble";
    }
    void unreadableStoreIsKeptAside() {
        QFETCH(QString, damage);
        TestEnv env;
        QStringList notices;
        platform::setNoticeSink([&](const QString &tag, const QString &message) { notices << tag + QStringLiteral(" · ") + message; });
        // Declared after notices, so it runs first on the way out, also when a failed check
        // returns early. Without it the sink would keep a reference to a destroyed list.
        const auto unhook = qScopeGuard([] { platform::setNoticeSink({}); });
        auto store = platform::Platform::get().secureStore;
        QCoro::waitFor(store->write(QStringLiteral("tavro_device_id"), QStringLiteral("the-device")));
        const QString file = env.supportDir() + QStringLiteral("/secure_store.dat");
        const QString keyFile = env.supportDir() + QStringLiteral("/store.key");
        if (damage == "replace") {
            // k closes at the end of this block, which puts the 32 replacement bytes on disk
            // before the store is read again.
            QFile k(keyFile);
            QVERIFY(k.open(QIODevice::WriteOnly | QIODevice::Truncate));
            k.write(QByteArray(32, '\x07'));
        } else if (damage == "delete") {
            QVERIFY(QFile::remove(keyFile));
        } else {
            QByteArray bytes = TestEnv::readFile(file);
            // XOR with a nonzero value is sure to change the byte (0x00 becomes 0x55, for
            // example). The third byte from the end is hit, so the start of the file and its
            // length stay as they were.
            bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x55);
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        // Taken after the damage and before the store touches the file; the copy set aside must
        // match these bytes exactly. In the two key cases this is the intact sealed file.
        const QByteArray damaged = TestEnv::readFile(file);
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("tavro_device_id"))), std::nullopt);
        QVERIFY(asideFiles(env.supportDir()).isEmpty()); // reading changes nothing
        // The write is the step that moves the unreadable file away, since it needs the name for a
        // new store. The new entry must then be readable under the current key.
        QCoro::waitFor(store->write(QStringLiteral("tavro_access_token"), QStringLiteral("new")));
        const QStringList aside = asideFiles(env.supportDir());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(TestEnv::readFile(env.supportDir() + QLatin1Char('/') + aside.first()), damaged);
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("tavro_access_token"))), QStringLiteral("new"));
        QVERIFY2(notices.join('\n').contains(QStringLiteral("store · unreadable store kept aside as ") + aside.first()),
                 qPrintable(notices.join('\n')));
    }

    // A keyring that is briefly out of reach trades nothing: reads find nothing, writes fail, the file
    // and its key source stay; once it answers again the tokens and device id are all there.
    void keyringOutOfReachKeepsTheStore() {
        TestEnv env;
        auto keyring = std::make_shared<FakeKeyring>();
        {
            auto store = storeWith(keyring, env.supportDir());
            QCoro::waitFor(store->write(QStringLiteral("tavro_device_id"), QStringLiteral("the-device")));
            QCoro::waitFor(store->write(QStringLiteral("tavro_refresh_token"), QStringLiteral("refresh")));
        }
        const QString file = env.supportDir() + QStringLiteral("/secure_store.dat");
        const QByteArray sealed = TestEnv::readFile(file);
        // The keyring answered, so the key went there and no key file was made. The later checks
        // rely on this: the file can be opened again only with the keyring's key.
        QVERIFY(!QFile::exists(env.supportDir() + QStringLiteral("/store.key")));

        keyring->reachable = false;
        auto store = storeWith(keyring, env.supportDir()); // the next start, keyring not answering
        QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("tavro_device_id"))), std::nullopt);
        // A write must fail loudly here. Starting over with a new key would lose the device id and
        // the token already sealed in the file.
        QVERIFY_THROWS_EXCEPTION(std::exception, tavro::test::waitOrThrow(store->write(QStringLiteral("tavro_device_id"), QStringLiteral("a-new-one"))));
        // A removal has to rewrite the sealed file as well, so without the key it fails like a
        // write and does not pass as done.
        QVERIFY_THROWS_EXCEPTION(std::exception, tavro::test::waitOrThrow(store->remove(QStringLiteral("tavro_refresh_token"))));
        QCOMPARE(TestEnv::readFile(file), sealed);
        // Falling back to a key file would change the key source, and the data sealed with the
        // keyring's key would no longer open.
        QVERIFY(!QFile::exists(env.supportDir() + QStringLiteral("/store.key")));
        QVERIFY(asideFiles(env.supportDir()).isEmpty());

        keyring->reachable = true;
        // A third store plays the next start. Whether the second one recovers by itself is not
        // checked here.
        auto later = storeWith(keyring, env.supportDir());
        QCOMPARE(QCoro::waitFor(later->read(QStringLiteral("tavro_device_id"))), QStringLiteral("the-device"));
        QCOMPARE(QCoro::waitFor(later->read(QStringLiteral("tavro_refresh_token"))), QStringLiteral("refresh"));
    }

    // The keyring (a blocking D-Bus call) is asked once per process and never on the UI thread.
    void keyringAskedOnceOffTheUiThread() {
        TestEnv env;
        auto keyring = std::make_shared<FakeKeyring>();
        auto store = storeWith(keyring, env.supportDir());
        // Overlapping first accesses share the one lookup.
        auto first = store->read(QStringLiteral("a"));
        // Both operations are created before either is awaited. The result of the read is left
        // unchecked, because it may come before or after the write.
        auto second = store->write(QStringLiteral("a"), QStringLiteral("1"));
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        for (int i = 0; i < 20; ++i) {
            QCoro::waitFor(store->write(QStringLiteral("a"), QString::number(i)));
            QCOMPARE(QCoro::waitFor(store->read(QStringLiteral("a"))), QString::number(i));
        }
        // The 2 overlapping accesses and the 40 in the loop make 42, all served by one lookup.
        QCOMPARE(keyring->lookups.load(), 1);
        QCOMPARE(keyring->onUiThread.load(), 0);
    }
};

// The macro creates the application object in main, which the keyring's thread check needs through
// qApp.
QTEST_MAIN(TestSecureStore)
#include "test_secure_store.moc"
