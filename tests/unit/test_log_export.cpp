// "导出日志": the zip holds the application log and its rotations, the crash reports, the core's logs
// and a support snapshot, and no secret planted in any of them leaves in the clear.
#include "service/logging/log_export.h"
#include "service/logging/stored_zip.h"
#include "support/test_env.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace tavro;

namespace {
const QString kAccess = QStringLiteral("at_5f0c1d2e3b4a59687766554433221100ffeeddccbbaa9988");
const QString kRefresh = QStringLiteral("rt_0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071");
const QString kDevice = QStringLiteral("3f6c2a1e-9b4d-4c7a-8e21-5d0b7f9a6c3e");
const QString kControl = QStringLiteral("9c1e5b7a3d2f4e6a8b0c1d2e3f4a5b6c7d8e9f0a1b2c3d4e5f6a7b8c9d0e1f2a");
const QString kPhone = QStringLiteral("13812345678");
const QString kJwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMzgifQ.c2lnbmF0dXJl");

bool plant(const QString &path, const QString &marker) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("%1 access=%2 refresh=%3 device=%4 secret=%5 phone %6 bearer %7 exit 45.77.10.20\n")
                             .arg(marker, kAccess, kRefresh, kDevice, kControl, kPhone, kJwt);
    return f.write(text.toUtf8()) > 0;
}
} // namespace

class TestLogExport : public QObject {
    Q_OBJECT

private slots:
    void crcIsZips() { QCOMPARE(zipCrc32("123456789"), 0xCBF43926u); }

    void fileName() { QCOMPARE(logexport::fileName(QDate(2026, 12, 16)), QStringLiteral("tavro-logs-2026-12-16.zip")); }

    void redactsEverySecret_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("held token of no known shape") << "t=" + kAccess << QStringLiteral("t=<secret>");
        QTest::newRow("mobile number") << QStringLiteral("phone 13812345678.") << QStringLiteral("phone 138****5678.");
        QTest::newRow("longer digit run is no phone") << QStringLiteral("id 213812345678") << QStringLiteral("id 213812345678");
        QTest::newRow("log rules still apply") << QStringLiteral("ip 45.77.10.20") << QStringLiteral("ip 45.77.x.x");
        QTest::newRow("chinese text kept") << QStringLiteral("已连接 · 出口") << QStringLiteral("已连接 · 出口");
    }
    void redactsEverySecret() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(logexport::redact(in, {kAccess, kRefresh, kDevice, kControl}), out);
    }

    void zipCarriesEverySourceAndNoSecret() {
        test::TestEnv env;
        const QString support = env.root() + QStringLiteral("/support");
        const QStringList planted{QStringLiteral("logs/app.log"),           QStringLiteral("logs/app.log.1"),
                                  QStringLiteral("crash/crash_20261216.log"), QStringLiteral("sidecar/singbox_stdout.log"),
                                  QStringLiteral("sidecar/singbox_stderr.log.2")};
        for (const QString &name : planted)
            QVERIFY(plant(support + QLatin1Char('/') + name, QStringLiteral("marker:") + name));
        // Not a log: the run configuration holds the control secret and stays out.
        QVERIFY(plant(support + QStringLiteral("/sidecar/run_config.json"), QStringLiteral("marker:run_config")));

        const QString zip = env.root() + QStringLiteral("/out/") + logexport::fileName(QDate(2026, 12, 16));
        QVERIFY(QDir().mkpath(env.root() + QStringLiteral("/out")));
        const QString snapshot = QStringLiteral("marker:snapshot v0.1.0 device ") + kDevice + QStringLiteral(" phone ") + kPhone;
        QVERIFY(logexport::write(zip, support, snapshot, {kAccess, kRefresh, kDevice, kControl, kPhone}));

        // Members are stored, so the archive's bytes are the members' bytes.
        const QByteArray bytes = test::TestEnv::readFile(zip);
        for (const QString &name : planted)
            QVERIFY2(bytes.contains(("marker:" + name).toUtf8()), qPrintable(name));
        QVERIFY(bytes.contains("marker:snapshot"));
        QVERIFY(!bytes.contains("marker:run_config"));
        for (const QString &secret : {kAccess, kRefresh, kDevice, kControl, kPhone, kJwt})
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(secret));

        // A standard reader sees a sound archive with every member under its name.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is needed to read the archive back");
        QProcess reader;
        reader.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                                     "print('\\n'.join(z.namelist()))"),
                      zip});
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(reader.exitCode(), 0);
        const QStringList names = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList expected = planted;
        expected << QStringLiteral("support-snapshot.txt");
        QCOMPARE(QSet<QString>(names.begin(), names.end()), QSet<QString>(expected.begin(), expected.end()));
    }

    void unwritablePlaceFailsAndLeavesNothing() {
        test::TestEnv env;
        QVERIFY(!logexport::write(env.root() + QStringLiteral("/missing/dir/x.zip"), env.root(), QStringLiteral("s"), {}));
        QVERIFY(!QFile::exists(env.root() + QStringLiteral("/missing")));
    }
};

QTEST_GUILESS_MAIN(TestLogExport)
#include "test_log_export.moc"
