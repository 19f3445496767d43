// The preferences file and the one-time data migration.
#include "platform/platform.h"
#include "service/logging/app_logger.h"
#include "service/app_prefs.h"
#include "service/data_migration.h"
#include "service/tray_service.h"
#include "support/test_env.h"
#include "support/wait.h"
#include <QDir>
#include <QFile>
#include <QtTest>

using namespace tavro;
using tavro::test::TestEnv;

namespace {
// Runs the preference readers and setters and the data migration against real files. Apart from
// the path comparison, a test builds a TestEnv, plants files, waits for the coroutine under test
// and then inspects the directory, and for some migrations the log. TAVRO_SUPPORT_DIR and APPDATA
// steer which directories are used, so they have to be set before the call that depends on them.
// The migration tests follow one marker file: it appears only when an attempt has finished, and
// its absence is what allows a retry.
void writeText(const QString &path, const QByteArray &text) {
    // QFile::open does not create parent directories, so they are made first; this lets callers
    // name deep paths directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed QVERIFY returns from this helper only. The test is marked as failed, but the caller
    // carries on with its next line.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}
QString prefsPath(const TestEnv &env) { return env.supportDir() + QStringLiteral("/app_prefs.json"); }
} // namespace

class TestPrefsMigration : public QObject {
    Q_OBJECT
private slots:
    void readers_data() {
        QTest::addColumn<QByteArray>("content"); // empty = no file
        QTest::addColumn<bool>("firstConnectDone");
        QTest::addColumn<bool>("closeToTray");
        // These are the defaults: first connect not done, close to tray on. The unusable contents
        // in the rows below must give the same pair.
        QTest::newRow("missing") << QByteArray() << false << true;
        QTest::newRow("blank") << QByteArray(" \n\t") << false << true;
        QTest::newRow("malformed") << QByteArray("{\"close_to_tray\":") << false << true;
        QTest::newRow("array") << QByteArray("[true]") << false << true;
        QTest::newRow("html") << QByteArray("<html>oops</html>") << false << true;
        QTest::newRow("set") << QByteArray(R"({"first_connect_done":true,"close_to_tray":false})") << true << false;
        // Only a real JSON boolean counts. The text "false" is ignored, so the default true
        // stands.
        QTest::newRow("string false") << QByteArray(R"({"close_to_tray":"false"})") << false << true;
        QTest::newRow("one is not true") << QByteArray(R"({"first_connect_done":1})") << false << true;
        QTest::newRow("null") << QByteArray(R"({"first_connect_done":null,"close_to_tray":null})") << false << true;
    }
    void readers() {
        QFETCH(QByteArray, content);
        QFETCH(bool, firstConnectDone);
        QFETCH(bool, closeToTray);
        TestEnv env;
        // isNull, not isEmpty: a default-constructed QByteArray means that no file is written,
        // while the "blank" row is non-null and does produce a file.
        if (!content.isNull())
            writeText(prefsPath(env), content);
        QCOMPARE(QCoro::waitFor(AppPrefs::getFirstConnectDone()), firstConnectDone);
        QCOMPARE(QCoro::waitFor(TrayService::getCloseToTray()), closeToTray);
    }

    void settersKeepOrderAndOtherKeys_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("setCloseToTray"); // else set first_connect_done
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("fresh install") << QByteArray() << false << QByteArray(R"({"first_connect_done":true})");
        // An array root cannot hold a key, so the whole content gives way to a new object.
        QTest::newRow("array replaced") << QByteArray("[1,2]") << true << QByteArray(R"({"close_to_tray":false})");
        // The spaced input comes back compact, with the nested value intact and the new key
        // appended after "a".
        QTest::newRow("order kept, new key last")
            << QByteArray(R"({ "z": 1, "first_connect_done": true, "a": {"k": [1]} })") << true
            << QByteArray(R"({"z":1,"first_connect_done":true,"a":{"k":[1]},"close_to_tray":false})");
        // Changing a key that is already there must not move it: first_connect_done stays second
        // and only its value turns true.
        QTest::newRow("existing key in place")
            << QByteArray(R"({"close_to_tray":true,"first_connect_done":false,"x":"y"})") << false
            << QByteArray(R"({"close_to_tray":true,"first_connect_done":true,"x":"y"})");
    }
    void settersKeepOrderAndOtherKeys() {
        QFETCH(QByteArray, before);
        QFETCH(bool, setCloseToTray);
        QFETCH(QByteArray, after);
        TestEnv env;
        if (!before.isNull())
            writeText(prefsPath(env), before);
        // Each row exercises one setter. The tray setter writes false, the opposite of its
        // default, so the written value cannot be mistaken for a default.
        if (setCloseToTray)
            QCoro::waitFor(TrayService::setCloseToTray(false));
        else
            QCoro::waitFor(AppPrefs::setFirstConnectDone());
        // Comparing bytes rather than parsed JSON is what makes key order and spacing part of the
        // check.
        QCOMPARE(TestEnv::readFile(prefsPath(env)), after);
        // The trailing wildcard and the Hidden flag also catch leftovers such as a temporary file
        // beside app_prefs.json; exactly one match means that none remained.
        QVERIFY(QDir(env.supportDir()).entryList({QStringLiteral("*.json*")}, QDir::Files | QDir::Hidden).size() == 1);
    }

    void unwritablePrefsRaisesAndKeepsFile() {
        TestEnv env;
        writeText(prefsPath(env), R"({"first_connect_done":true})");
        // Only the directory loses write permission; the file stays writable. The setter is
        // therefore expected to fail because it needs to create or replace a directory entry,
        // which an in-place overwrite would not need.
        QFile::setPermissions(env.supportDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Root ignores permission bits, so the failure could not be provoked and the test would
        // report a false error.
        if (QFileInfo(env.supportDir()).isWritable() && ::getuid() == 0)
            QSKIP("root can write anywhere");
        QVERIFY_THROWS_EXCEPTION(std::exception, tavro::test::waitOrThrow(TrayService::setCloseToTray(false)));
        // Write access has to come back before cleanup, because entries in a read-only directory
        // cannot be deleted.
        QFile::setPermissions(env.supportDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(TestEnv::readFile(prefsPath(env)), QByteArray(R"({"first_connect_done":true})"));
    }

    void norm_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case") << "C:\\Users\\A\\AppData" << "c:\\users\\a\\appdata";
        QTest::newRow("slashes") << "C:/Users/a/x" << "c:\\users\\a\\x";
        // The literal is C:\x followed by two backslashes, so more than one trailing separator has
        // to go.
        QTest::newRow("trailing") << "C:\\x\\\\" << "c:\\x";
    }
    void norm() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        // Both sides are normalised, so the rows state which paths are equal without fixing what
        // the normal form looks like.
        QCOMPARE(DataMigration::norm(a), DataMigration::norm(b));
    }

    void freshInstallWritesMarkerSilently() {
        TestEnv env;
        // Nothing is created under roaming, so there is no old data to copy. The marker is still
        // expected, and the log has to stay empty.
        qputenv("APPDATA", (env.root() + QStringLiteral("/roaming")).toUtf8());
        QCoro::waitFor(DataMigration::migrateIfNeeded());
        QVERIFY(QFile::exists(env.supportDir() + QStringLiteral("/.identity_migrated_v1")));
        QVERIFY(env.logText().isEmpty());
    }

    void noAppDataMeansNoMarker() {
        TestEnv env;
        // No APPDATA is set by this test, so the old location cannot be worked out. Without a
        // marker, a later start can still migrate.
        QCoro::waitFor(DataMigration::migrateIfNeeded());
        QVERIFY(!QFile::exists(env.supportDir() + QStringLiteral("/.identity_migrated_v1")));
    }

    void sameDirectoryCountsAsMigrated() {
        TestEnv env;
        // The support directory is itself APPDATA/com.tavro/valdor_app, written with a trailing slash.
        const QString appData = env.root() + QStringLiteral("/roaming");
        const QString old = appData + QStringLiteral("/com.tavro/valdor_app");
        QDir().mkpath(old);
        writeText(old + QStringLiteral("/keep.txt"), "x");
        // The trailing slash makes the two paths differ as plain strings; they match only after
        // normalisation. Source and target are the same directory here, so the expected result is
        // just the marker.
        qputenv("TAVRO_SUPPORT_DIR", (old + QStringLiteral("/")).toUtf8());
        qputenv("APPDATA", appData.toUtf8());
        QCoro::waitFor(DataMigration::migrateIfNeeded());
        QVERIFY(QFile::exists(old + QStringLiteral("/.identity_migrated_v1")));
    }

    void copiesTreeKeepsExistingAndPreservesDeviceId() {
        TestEnv env;
        const QString appData = env.root() + QStringLiteral("/roaming");
        const QString old = appData + QStringLiteral("/com.tavro/valdor_app");
        // The old build's store holds the device identifier; write it there through the store itself.
        qputenv("TAVRO_SUPPORT_DIR", old.toUtf8());
        // The store follows TAVRO_SUPPORT_DIR, which points at the old directory at this moment,
        // so the identifier lands there and not in the new one.
        QCoro::waitFor(platform::Platform::get().secureStore->write(QStringLiteral("tavro_device_id"),
                                                                   QStringLiteral("0f1e2d3c-aaaa-4bbb-8ccc-123456789abc")));
        writeText(old + QStringLiteral("/a/b/c/deep.txt"), "deep");
        // The same name exists on both sides with different content, "old" here and "mine" in the
        // new directory, to show which one wins.
        writeText(old + QStringLiteral("/shared.txt"), "old");
        // Back to the new directory before migrating; otherwise source and target would be the
        // same and nothing would be copied.
        qputenv("TAVRO_SUPPORT_DIR", env.supportDir().toUtf8());
        writeText(env.supportDir() + QStringLiteral("/shared.txt"), "mine");
        qputenv("APPDATA", appData.toUtf8());

        QCoro::waitFor(DataMigration::migrateIfNeeded());

        QCOMPARE(TestEnv::readFile(env.supportDir() + QStringLiteral("/a/b/c/deep.txt")), QByteArray("deep"));
        QCOMPARE(TestEnv::readFile(env.supportDir() + QStringLiteral("/shared.txt")), QByteArray("mine"));
        // Reading through the store, rather than comparing files, shows that the copied data can
        // still be opened in its new place.
        QCOMPARE(QCoro::waitFor(platform::Platform::get().secureStore->read(QStringLiteral("tavro_device_id"))),
                 std::optional<QString>(QStringLiteral("0f1e2d3c-aaaa-4bbb-8ccc-123456789abc")));
        QVERIFY(QFile::exists(env.supportDir() + QStringLiteral("/.identity_migrated_v1")));
        const QByteArray log = env.logText();
        // The log is compared as bytes, so the middle dot is spelled as its two UTF-8 bytes, C2
        // B7.
        QVERIFY(log.contains("[INFO] migrate \xC2\xB7 start: "));
        QVERIFY(log.contains("[INFO] migrate \xC2\xB7 ok \xC2\xB7 device_id preserved\n"));
        QVERIFY(!log.contains("0f1e2d3c")); // the identifier never reaches the log, not even in part
    }

    // An attempt that stops part-way leaves no marker; meanwhile the client runs without the old data
    // and makes up a new store. The retry brings the old identity over (the stand-in is kept aside)
    // and leaves the user's newer preferences alone.
    void partialFailureIsRetriedWithTheOldIdentity_data() {
        QTest::addColumn<QString>("failing"); // the file whose copy fails in the first attempt
        QTest::newRow("store") << QStringLiteral("secure_store.dat");
        // Here the store file arrives without its key file, so the copy of the data alone is not
        // enough to carry the identity over.
        QTest::newRow("key file") << QStringLiteral("store.key");
        // In this row the identity files copy normally and only an ordinary file is missing; the
        // marker must be withheld all the same.
        QTest::newRow("unrelated file") << QStringLiteral("zz_notes.txt");
    }
    void partialFailureIsRetriedWithTheOldIdentity() {
        QFETCH(QString, failing);
        TestEnv env;
        const QString oldId = QStringLiteral("0f1e2d3c-aaaa-4bbb-8ccc-123456789abc");
        const QString appData = env.root() + QStringLiteral("/roaming");
        const QString old = appData + QStringLiteral("/com.tavro/valdor_app");
        auto &store = *platform::Platform::get().secureStore;
        qputenv("TAVRO_SUPPORT_DIR", old.toUtf8());
        QCoro::waitFor(store.write(QStringLiteral("tavro_device_id"), oldId));
        writeText(old + QStringLiteral("/app_prefs.json"), R"({"close_to_tray":true})");
        writeText(old + QStringLiteral("/zz_notes.txt"), "old notes");
        qputenv("TAVRO_SUPPORT_DIR", env.supportDir().toUtf8());
        qputenv("APPDATA", appData.toUtf8());
        const QString marker = env.supportDir() + QStringLiteral("/.identity_migrated_v1");

        // Reports failure for the one named file without touching the disk and really copies the
        // others, which leaves a half-filled target. The name is captured by value, so the stored
        // function does not depend on this scope.
        DataMigration::setFileCopy([failing](const QString &from, const QString &to) {
            return QFileInfo(from).fileName() != failing && QFile::copy(from, to);
        });
        QCoro::waitFor(DataMigration::migrateIfNeeded());
        // An empty function brings normal copying back. The replacement is set on the class, not
        // on an object, so left in place it would also affect the retry and later tests.
        DataMigration::setFileCopy({});
        QVERIFY(!QFile::exists(marker));
        // migrateIfNeeded returns normally after a failed copy; the warning in the log is the
        // visible sign of it.
        QVERIFY(env.logText().contains("[WARN] migrate \xC2\xB7 exception (tolerated): "));

        // The client runs: a new device identifier when the old one did not arrive, a changed setting.
        if (!QCoro::waitFor(store.read(QStringLiteral("tavro_device_id"))))
            QCoro::waitFor(store.write(QStringLiteral("tavro_device_id"), QStringLiteral("11111111-2222-4333-8444-555555555555")));
        // The old directory says true and the user now says false. The retry must see the existing
        // file and leave it, which is checked below.
        writeText(prefsPath(env), R"({"close_to_tray":false})");

        QCoro::waitFor(DataMigration::migrateIfNeeded());
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("tavro_device_id"))), std::optional<QString>(oldId));
        QVERIFY(QFile::exists(marker));
        QCOMPARE(TestEnv::readFile(prefsPath(env)), QByteArray(R"({"close_to_tray":false})"));
        QCOMPARE(TestEnv::readFile(env.supportDir() + QStringLiteral("/zz_notes.txt")), QByteArray("old notes"));
        if (failing != QLatin1String("zz_notes.txt"))
            QVERIFY(!QDir(env.supportDir()).entryList({QStringLiteral("secure_store.dat.replaced-*")}, QDir::Files).isEmpty());

        // Done means done: a later start changes nothing.
        writeText(prefsPath(env), R"({"close_to_tray":true})");
        // The file still exists in the old directory, so another copying run would bring it back.
        // Its continued absence shows that the marker stops the migration early.
        QFile::remove(env.supportDir() + QStringLiteral("/zz_notes.txt"));
        QCoro::waitFor(DataMigration::migrateIfNeeded());
        QVERIFY(!QFile::exists(env.supportDir() + QStringLiteral("/zz_notes.txt")));
    }

    // Identity files the directory held before the migration began are the user's own: never replaced.
    void retryKeepsIdentityHeldBeforeTheFirstAttempt() {
        TestEnv env;
        const QString appData = env.root() + QStringLiteral("/roaming");
        const QString old = appData + QStringLiteral("/com.tavro/valdor_app");
        auto &store = *platform::Platform::get().secureStore;
        qputenv("TAVRO_SUPPORT_DIR", old.toUtf8());
        QCoro::waitFor(store.write(QStringLiteral("tavro_device_id"), QStringLiteral("0f1e2d3c-aaaa-4bbb-8ccc-123456789abc")));
        writeText(old + QStringLiteral("/zz_notes.txt"), "old notes");
        qputenv("TAVRO_SUPPORT_DIR", env.supportDir().toUtf8());
        const QString mine = QStringLiteral("99999999-2222-4333-8444-555555555555");
        QCoro::waitFor(store.write(QStringLiteral("tavro_device_id"), mine));
        qputenv("APPDATA", appData.toUtf8());

        // Failing an unrelated file keeps the marker away, so the second call below is a true
        // retry with the user's identity files already present.
        DataMigration::setFileCopy([](const QString &from, const QString &to) {
            return !from.endsWith(QLatin1String("zz_notes.txt")) && QFile::copy(from, to);
        });
        QCoro::waitFor(DataMigration::migrateIfNeeded());
        DataMigration::setFileCopy({});
        QCoro::waitFor(DataMigration::migrateIfNeeded());
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("tavro_device_id"))), std::optional<QString>(mine));
        QVERIFY(QFile::exists(env.supportDir() + QStringLiteral("/.identity_migrated_v1")));
        // No set-aside file of any kind may exist: the user's store was not even moved out of the
        // way and put back.
        QVERIFY(QDir(env.supportDir()).entryList({QStringLiteral("*.replaced-*")}, QDir::Files).isEmpty());
    }

    void unreadableDeviceIdLeavesNoMarker() {
        TestEnv env;
        const QString appData = env.root() + QStringLiteral("/roaming");
        // The copy itself succeeds, but the result cannot be read as a store, so this reaches the
        // check made after copying.
        writeText(appData + QStringLiteral("/com.tavro/valdor_app/secure_store.dat"), "garbage, not a store");
        qputenv("APPDATA", appData.toUtf8());
        QCoro::waitFor(DataMigration::migrateIfNeeded());
        QVERIFY(!QFile::exists(env.supportDir() + QStringLiteral("/.identity_migrated_v1")));
        // The rollback named in the log concerns the marker only; the copied file stays where it
        // is.
        QVERIFY(QFile::exists(env.supportDir() + QStringLiteral("/secure_store.dat")));
        QVERIFY(env.logText().contains(
            "[WARN] migrate \xC2\xB7 device_id NOT readable after copy -> rollback (no flag, retry next launch)\n"));
    }
};

QTEST_MAIN(TestPrefsMigration)
#include "test_prefs_migration.moc"
