// The Linux updater script for real: it waits for the client process to end, reads the package once
// into a private directory, checks the SHA-256 of those bytes, installs the package's content into the installation directory and starts the
// client again (also when it refused to install).
#include "support/test_env.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestUpdaterScript : public QObject {
    Q_OBJECT
    tavro::test::TestEnv env;

    static bool writeFile(const QString &path, const QByteArray &data, bool executable = false) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return false;
        f.close();
        return !executable || f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

private slots:
    void installsAfterClientEndsAndRestarts_data() {
        QTest::addColumn<QString>("hash"); // "match", "tampered" (the package changed after the check), "none"
        QTest::newRow("hash matches") << "match";
        QTest::newRow("package changed after the check") << "tampered";
        QTest::newRow("no hash given") << "none";
    }
    void installsAfterClientEndsAndRestarts() {
        QFETCH(QString, hash);
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is needed to build the test package");
        const QString root = env.root() + QLatin1Char('/') + hash;
        const QString payload = root + QStringLiteral("/payload/TavroValdor");
        const QString install = root + QStringLiteral("/install");
        const QString cache = root + QStringLiteral("/cache");
        QVERIFY(QDir().mkpath(payload + QStringLiteral("/assets")) && QDir().mkpath(install) && QDir().mkpath(cache));
        // The new build's executable leaves a mark when it is started.
        QVERIFY(writeFile(payload + QStringLiteral("/tavro-valdor"),
                          "#!/bin/sh\necho started > \"$(dirname \"$0\")/restarted.flag\"\n", true));
        QVERIFY(writeFile(payload + QStringLiteral("/assets/new.txt"), "2.0.0"));
        QVERIFY(writeFile(install + QStringLiteral("/tavro-valdor"), "#!/bin/sh\nexit 0\n", true));
        const QString pkg = cache + QStringLiteral("/TavroValdor_2.0.0.zip");
        QCOMPARE(QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-c"), pkg,
                                                                root + QStringLiteral("/payload/TavroValdor")}),
                 0);
        QFile zip(pkg);
        QVERIFY(zip.open(QIODevice::ReadOnly));
        QString expected = QString::fromLatin1(QCryptographicHash::hash(zip.readAll(), QCryptographicHash::Sha256).toHex().toUpper());
        zip.close();
        if (hash == QLatin1String("tampered")) {
            QVERIFY(zip.open(QIODevice::Append));
            zip.write("x");
            zip.close();
        } else if (hash == QLatin1String("none")) {
            expected.clear();
        }
        // Run from the installation, as the client starts it.
        const QString script = install + QStringLiteral("/updater.sh");
        QVERIFY(QFile::copy(qEnvironmentVariable("TAVRO_SOURCE_DIR") + QStringLiteral("/assets/updater/updater.sh"), script));

        QProcess client; // stands in for the running client
        client.start(QStringLiteral("sleep"), {QStringLiteral("1")});
        QVERIFY(client.waitForStarted());

        QProcess updater;
        updater.start(QStringLiteral("sh"), {script, QStringLiteral("-PkgPath"), pkg, QStringLiteral("-InstallDir"), install,
                                             QStringLiteral("-ExeName"), QStringLiteral("tavro-valdor"), QStringLiteral("-MainPid"),
                                             QString::number(client.processId()), QStringLiteral("-Sha256"), expected});
        QVERIFY(updater.waitForStarted());
        QTest::qWait(300);
        QVERIFY(!QFile::exists(install + QStringLiteral("/assets/new.txt"))); // still waiting for the client
        QVERIFY(client.waitForFinished(5000));
        QVERIFY(updater.waitForFinished(15000));

        const QByteArray log = tavro::test::TestEnv::readFile(install + QStringLiteral("/updater.log"));
        if (hash == QLatin1String("match")) {
            QCOMPARE(tavro::test::TestEnv::readFile(install + QStringLiteral("/assets/new.txt")), QByteArray("2.0.0"));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install + QStringLiteral("/restarted.flag")), 5000);
            QVERIFY(log.contains("installed"));
        } else {
            QVERIFY(!QFile::exists(install + QStringLiteral("/assets/new.txt")));
            QVERIFY(!log.contains("installed"));
            QVERIFY(log.contains(hash == QLatin1String("none") ? "failed: no expected sha256" : "failed: sha256 mismatch"));
            // The old client starts again, so a refused update never leaves the user without it.
            QTRY_VERIFY_WITH_TIMEOUT(log.contains("client restarted") ||
                                         tavro::test::TestEnv::readFile(install + QStringLiteral("/updater.log")).contains("client restarted"),
                                     5000);
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdaterScript)
#include "test_updater_script.moc"
