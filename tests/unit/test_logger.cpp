// The application log and the crash report file: record formats, redaction, rotation, ordering.
#include "service/logging/app_logger.h"
#include "service/clock.h"
#include "service/logging/crash_reporter.h"
#include "support/test_env.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace tavro;
using tavro::test::TestEnv;

namespace {
void writeFileOfSize(const QString &path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.resize(size));
}
void writeText(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}
} // namespace

class TestLogger : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Clock::setSource({}); }

    void timeFormat_data() {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("whole millis") << qint64(123000) << QStringLiteral(".123");
        QTest::newRow("micros") << qint64(123456) << QStringLiteral(".123456");
        QTest::newRow("zero") << qint64(0) << QStringLiteral(".000");
        QTest::newRow("one micro") << qint64(1) << QStringLiteral(".000001");
    }
    void timeFormat() {
        QFETCH(qint64, micros);
        QFETCH(QString, suffix);
        const auto t = Clock::TimePoint(std::chrono::seconds(1772360102) + std::chrono::microseconds(micros));
        const QString s = formatLocalIso(t);
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)")).match(s).hasMatch(), qPrintable(s));
        QVERIFY2(s.endsWith(suffix), qPrintable(s));
    }

    void recordFormat() {
        TestEnv env;
        Clock::setSource([] { return Clock::TimePoint(std::chrono::seconds(1772360102) + std::chrono::microseconds(123456)); });
        AppLogger::instance().info(QStringLiteral("conn"), QStringLiteral("connect start"));
        AppLogger::instance().warn(QStringLiteral("health"), QString());
        AppLogger::instance().error(QStringLiteral("x"), QStringLiteral("two\nlines"));
        const QString stamp = formatLocalIso(Clock::now());
        const QString expected = stamp + QStringLiteral(" [INFO] conn \u00B7 connect start\n") + stamp +
                                 QStringLiteral(" [WARN] health \u00B7 \n") + stamp + QStringLiteral(" [ERROR] x \u00B7 two\nlines\n");
        QCOMPARE(QString::fromUtf8(env.logText()), expected);
        QVERIFY(AppLogger::instance().isReady());
    }

    void redaction_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("ipv4") << "exit 203.0.113.25 ok" << "exit 203.0.x.x ok";
        QTest::newRow("loopback") << "127.0.0.1" << "127.0.x.x";
        QTest::newRow("version quad") << "version 1.2.3.4" << "version 1.2.x.x";
        QTest::newRow("no range check") << "999.888.777.666" << "999.888.x.x";
        QTest::newRow("bearer jwt") << "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-_x"
                                    << "Authorization: Bearer <jwt>";
        QTest::newRow("jwt two segments") << "t=eyJhbGc.eyJzdWI end" << "t=<jwt> end";
        QTest::newRow("eyJ alone") << "eyJhbGciOiJIUzI1NiJ9 only" << "eyJhbGciOiJIUzI1NiJ9 only";
        QTest::newRow("uuid") << "id 123e4567-e89b-12d3-a456-426614174000." << "id <uuid>.";
        QTest::newRow("uuid glued") << "abc123e4567-e89b-12d3-a456-426614174000xyz" << "abc<uuid>xyz";
        QTest::newRow("hex 32") << "k 0123456789abcdef0123456789ABCDEF z" << "k <secret> z";
        QTest::newRow("hex 31") << "k 0123456789abcdef0123456789ABCDE z" << "k 0123456789abcdef0123456789ABCDE z";
        QTest::newRow("hex glued to g") << "g0123456789abcdef0123456789abcdef" << "g0123456789abcdef0123456789abcdef";
        QTest::newRow("hex glued digit side") << "0123456789abcdef0123456789abcdefz" << "0123456789abcdef0123456789abcdefz";
        QTest::newRow("hex 40") << "sha=0123456789abcdef0123456789abcdef01234567" << "sha=<secret>";
        QTest::newRow("chinese around ip") << "出口10.1.2.3已连接" << "出口10.1.x.x已连接";
        // Each rule sees the text the rules before it left: a replacement's edge is a word boundary.
        QTest::newRow("quad glued after a uuid") << "550e8400-e29b-41d4-a716-4466554400001.2.3.4" << "<uuid>1.2.x.x";
        QTest::newRow("quad glued before a jwt") << "1.2.3.4eyJa.b" << "1.2.x.x<jwt>";
        QTest::newRow("hex word glued before a jwt") << "0123456789abcdef0123456789abcdefeyJx.y" << "<secret><jwt>";
        QTest::newRow("uuid takes a hex word's tail") << "0123456789abcdef0123456789abcdef-e29b-41d4-a716-446655440000"
                                                      << "0123456789abcdef01234567<uuid>";
        QTest::newRow("quads leftmost") << "1.2.3.4.5 1234.1.2.3.4" << "1.2.x.x.5 1234.1.2.x.x";
        QTest::newRow("jwt of three segments, quads not words") << "eyJa.b.c.d 1.2.3.4a 1.2.3.4567"
                                                                << "<jwt>.d 1.2.3.4a 1.2.3.4567";
    }
    void redaction() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(LogRedactor::redact(input), output);
    }

    void tagIsRedacted() {
        TestEnv env;
        AppLogger::instance().info(QStringLiteral("10.20.30.40"), QStringLiteral("m"));
        QVERIFY(env.logText().contains(" 10.20.x.x \xC2\xB7 m\n"));
    }

    void rotationThreshold_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("one below") << qint64(1048575) << false;
        QTest::newRow("exactly 1 MiB") << qint64(1048576) << true;
    }
    void rotationThreshold() {
        QFETCH(qint64, size);
        QFETCH(bool, rotated);
        TestEnv env;
        const QString log = env.supportDir() + QStringLiteral("/logs/app.log");
        writeFileOfSize(log, size);
        AppLogger::instance().info(QStringLiteral("t"), QStringLiteral("after"));
        const QByteArray text = env.logText();
        QCOMPARE(QFile::exists(log + QStringLiteral(".1")), rotated);
        if (rotated) {
            QVERIFY(text.endsWith("t \xC2\xB7 after\n"));
            QCOMPARE(text.count('\n'), 1);
        } else {
            QCOMPARE(text.left(size), QByteArray(size, '\0'));
            QVERIFY(text.endsWith("t \xC2\xB7 after\n"));
        }
    }

    void rotationShiftsAndDropsOldest() {
        TestEnv env;
        const QString log = env.supportDir() + QStringLiteral("/logs/app.log");
        writeFileOfSize(log, AppLogger::kRotateBytes);
        writeText(log + ".1", "one");
        writeText(log + ".2", "two");
        writeText(log + ".3", "three");
        AppLogger::instance().info(QStringLiteral("t"), QStringLiteral("new"));
        env.logText();
        QCOMPARE(TestEnv::readFile(log + ".3"), QByteArray("two"));
        QCOMPARE(TestEnv::readFile(log + ".2"), QByteArray("one"));
        QCOMPARE(QFileInfo(log + ".1").size(), AppLogger::kRotateBytes);
        QVERIFY(!QFile::exists(log + ".4"));
    }

    void callOrderKeptAcrossInitAndRotation() {
        TestEnv env;
        const QString log = env.supportDir() + QStringLiteral("/logs/app.log");
        writeFileOfSize(log, AppLogger::kRotateBytes); // the first write initialises and rotates
        for (int i = 0; i < 200; ++i)
            AppLogger::instance().info(QStringLiteral("seq"), QString::number(i));
        const QList<QByteArray> lines = env.logText().split('\n');
        QCOMPARE(lines.size(), 201);
        for (int i = 0; i < 200; ++i)
            QVERIFY(lines[i].endsWith("seq \xC2\xB7 " + QByteArray::number(i)));
    }

    void unusableSupportDirLosesRecordsThenRecovers() {
        TestEnv env;
        // A file where the support directory should be: no directory can be made under it.
        writeText(env.supportDir(), "not a directory");
        AppLogger::instance().info(QStringLiteral("t"), QStringLiteral("lost"));
        AppLogger::instance().flush();
        QVERIFY(!AppLogger::instance().isReady());
        QFile::remove(env.supportDir());
        AppLogger::instance().info(QStringLiteral("t"), QStringLiteral("kept"));
        const QByteArray text = env.logText();
        QVERIFY(text.endsWith("t \xC2\xB7 kept\n"));
        QVERIFY(!text.contains("lost"));
    }

    void crashReportFormat() {
        TestEnv env;
        Clock::setSource([] { return Clock::TimePoint(std::chrono::seconds(1772360102) + std::chrono::milliseconds(5)); });
        const QString stamp = formatLocalIso(Clock::now());
        CrashReporter::instance().record(std::runtime_error("token eyJhbGciOi.eyJzdWIi.c2ln leaked"),
                                         QStringLiteral("at f (eyJa.eyJb)\nat g"), QStringLiteral("ui"),
                                         QStringLiteral("Item eyJx.eyJy"));
        CrashReporter::instance().record(std::logic_error("second"), std::nullopt, QStringLiteral("toplevel"));
        const QString expected = QStringLiteral(
            "========== CRASH ==========\n"
            "time:     %1\n"
            "source:   ui\n"
            "type:     std::runtime_error\n"
            "platform: windows\n"
            "version:  0.1.0+1\n"
            "summary:  token <jwt> leaked\n"
            "widget_tree:\n"
            "Item <jwt>\n"
            "stack:\n"
            "at f (<jwt>)\nat g\n"
            "===========================\n\n"
            "========== CRASH ==========\n"
            "time:     %1\n"
            "source:   toplevel\n"
            "type:     std::logic_error\n"
            "platform: windows\n"
            "version:  0.1.0+1\n"
            "summary:  second\n"
            "\n"
            "stack:\n"
            "(no stack)\n"
            "===========================\n\n").arg(stamp);
        QCOMPARE(QString::fromUtf8(env.crashText()), expected);
        const QByteArray log = env.logText();
        QVERIFY(log.contains("[ERROR] crash \xC2\xB7 ui \xC2\xB7 std::runtime_error\n"));
        QVERIFY(log.contains("[ERROR] crash \xC2\xB7 toplevel \xC2\xB7 std::logic_error\n"));
    }

    void crashTypeNameIsConcreteClass() {
        struct LocalError : std::runtime_error {
            using std::runtime_error::runtime_error;
        };
        QVERIFY(CrashReporter::typeName(LocalError("x")).contains(QStringLiteral("LocalError")));
    }

    void crashRotation_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("one below") << qint64(524287) << false;
        QTest::newRow("exactly 512 KiB") << qint64(524288) << true;
    }
    void crashRotation() {
        QFETCH(qint64, size);
        QFETCH(bool, rotated);
        TestEnv env;
        const QString file = env.supportDir() + QStringLiteral("/crash/crash.log");
        writeFileOfSize(file, size);
        writeText(file + ".1", "previous");
        writeText(file + ".2", "oldest");
        CrashReporter::instance().record(std::runtime_error("boom"), std::nullopt, QStringLiteral("platform"));
        const QByteArray text = env.crashText();
        if (rotated) {
            QVERIFY(text.startsWith("========== CRASH =========="));
            QCOMPARE(TestEnv::readFile(file + ".2"), QByteArray("previous"));
            QCOMPARE(QFileInfo(file + ".1").size(), size);
        } else {
            QVERIFY(QFileInfo(file).size() > size);
            QCOMPARE(TestEnv::readFile(file + ".2"), QByteArray("oldest"));
        }
    }
};

QTEST_MAIN(TestLogger)
#include "test_logger.moc"
