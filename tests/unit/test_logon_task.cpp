// The Windows logon task: its XML against a golden file, and the escaping of what the user's name,
// the install path and the arguments may hold.
#include "platform/logon_task.h"
#include <QFile>
#include <QtTest>

using namespace tavro::platform;

class TestLogonTask : public QObject {
    Q_OBJECT
private slots:
    void goldenXml() {
        LogonTask t;
        t.userId = QStringLiteral("DESKTOP-7Q\\张三");
        t.executable = QStringLiteral("C:\\Program Files\\Tavro Valdor\\tavro-valdor.exe");
        t.description = QStringLiteral("Tavro Valdor");
        QFile golden(qEnvironmentVariable("TAVRO_SOURCE_DIR") + QStringLiteral("/tests/unit/data/logon_task.xml"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(logonTaskXml(t), QString::fromUtf8(golden.readAll()));
    }

    void valuesAreEscaped() {
        LogonTask t;
        t.userId = QStringLiteral("CORP\\o'brien&co");
        t.executable = QStringLiteral("C:\\A&B <x>\\tavro-valdor.exe");
        t.arguments = {QStringLiteral("a b"), QStringLiteral("say \"hi\""), QStringLiteral("C:\\dir with space\\")};
        const QString xml = logonTaskXml(t);
        QVERIFY(xml.contains(QStringLiteral("<UserId>CORP\\o&apos;brien&amp;co</UserId>")));
        QVERIFY(xml.contains(QStringLiteral("<Command>C:\\A&amp;B &lt;x&gt;\\tavro-valdor.exe</Command>")));
        // Each argument as CommandLineToArgvW reads it back: spaces quoted, quotes and a trailing
        // backslash before the closing quote doubled.
        QVERIFY2(xml.contains(QStringLiteral(
                     "<Arguments>&quot;a b&quot; &quot;say \\&quot;hi\\&quot;&quot; &quot;C:\\dir with space\\\\&quot;</Arguments>")),
                 qPrintable(xml));
        t.arguments.clear();
        QVERIFY(!logonTaskXml(t).contains(QStringLiteral("<Arguments>")));
    }

    void nameIsPerUser() {
        QCOMPARE(logonTaskName(QStringLiteral("Tavro Valdor"), QStringLiteral("PC\\Ann")),
                 QStringLiteral("Tavro Valdor (PC_Ann)"));
    }
};

QTEST_GUILESS_MAIN(TestLogonTask)
#include "test_logon_task.moc"
