// The app-settings switches: all read once when the section appears, a change that cannot be made
// says so and puts the switch back, a stored change stays.
#include "ui/account/app_settings_model.h"
#include "platform/platform.h"
#include "scripted_file_picker.h"
#include "service/logging/log_export.h"
#include "service/app_prefs.h"
#include "support/test_env.h"
#include "support/wait.h"
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace tavro;

namespace {
class FakeAutostart : public platform::Autostart {
public:
    bool enabled = false;
    bool refuse = false;
    int reads = 0;
    void setup(const QString &, const QString &, const QStringList &) override {}
    bool isEnabled() override {
        ++reads;
        return enabled;
    }
    bool enable() override { return change(true); }
    bool disable() override { return change(false); }

private:
    bool change(bool on) {
        if (refuse)
            return false;
        enabled = on;
        return true;
    }
};
using Getter = bool (AppSettingsModel::*)() const;
using Setter = Outcome (AppSettingsModel::*)(bool);
} // namespace
Q_DECLARE_METATYPE(Getter)
Q_DECLARE_METATYPE(Setter)

class TestAppSettingsModel : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestEnv> env;
    std::shared_ptr<FakeAutostart> autostart;

private slots:
    void init() {
        env = std::make_unique<test::TestEnv>();
        autostart = std::make_shared<FakeAutostart>();
        auto p = platform::Platform::makeNative();
        p.autostart = autostart;
        platform::Platform::set(std::move(p));
    }
    void cleanup() {
        platform::Platform::set(platform::Platform::makeNative());
        autostart.reset();
        env.reset();
    }

    // The launch switch names the session it starts with: no Windows on a Linux desktop.
    void launchSubtitleNamesThisSession() {
        AppSettingsModel m(static_cast<AppState *>(nullptr));
#ifdef Q_OS_WIN
        QCOMPARE(m.launchSubtitle(), QStringLiteral("登录 Windows 后自动启动 Tavro Valdor"));
#else
        QCOMPARE(m.launchSubtitle(), QStringLiteral("登录桌面后自动启动 Tavro Valdor"));
#endif
    }

    void launchAtLogin() {
        AppSettingsModel m;
        QTRY_VERIFY(!m.loading());
        QVERIFY(m.launchKnown());
        QVERIFY(!m.launchAtLogin());
        QCOMPARE(m.setLaunchAtLogin(true).text, QString());
        QVERIFY(m.launchAtLogin());
        QVERIFY(autostart->enabled);

        autostart->refuse = true;
        QSignalSpy redrawn(&m, &AppSettingsModel::changed);
        QCOMPARE(m.setLaunchAtLogin(false).text, QStringLiteral("设置失败，请重试"));
        QVERIFY(m.launchAtLogin()); // the switch shows the unchanged value again
        QCOMPARE(redrawn.size(), 1);
        QCOMPARE(autostart->reads, 1); // read once, never again after a change
    }

    void closeToTray() {
        AppSettingsModel m;
        QTRY_VERIFY(!m.loading());
        QVERIFY(m.closeToTray()); // the default
        QCOMPARE(test::waitOrThrow(m.setCloseToTrayTask(false)).text, QString());
        QVERIFY(!m.closeToTray());
        QCOMPARE(AppPrefs::readObject().value("close_to_tray", true), false);

        // A preferences file that cannot be written: the failure is said and the switch goes back.
        const QString path = AppPrefs::filePath();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        QCOMPARE(test::waitOrThrow(m.setCloseToTrayTask(true)).text, QStringLiteral("设置失败，请重试"));
        QVERIFY(!m.closeToTray());
    }

    // The two stored switches: off by default, kept in the preferences file, put back when the file
    // cannot be written.
    void storedSwitch_data() {
        using Get = Getter;
        using Set = Setter;
        QTest::addColumn<Get>("get");
        QTest::addColumn<Set>("set");
        QTest::addColumn<QString>("key");
        QTest::newRow("启动时自动连接") << Get(&AppSettingsModel::autoConnect) << Set(&AppSettingsModel::setAutoConnect) << "auto_connect";
        QTest::newRow("允许访问局域网") << Get(&AppSettingsModel::allowLan) << Set(&AppSettingsModel::setAllowLan) << "allow_lan";
    }
    void storedSwitch() {
        QFETCH(Getter, get);
        QFETCH(Setter, set);
        QFETCH(QString, key);
        {
            AppSettingsModel m;
            QTRY_VERIFY(!m.loading());
            QVERIFY(!(m.*get)()); // off by default
            QCOMPARE((m.*set)(true).text, QString());
            QVERIFY((m.*get)());
            QCOMPARE(AppPrefs::readObject().value(key.toStdString(), false), true);
        }
        AppSettingsModel m; // read back from the file
        QTRY_VERIFY(!m.loading());
        QVERIFY((m.*get)());

        const QString path = AppPrefs::filePath();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        QCOMPARE((m.*set)(false).text, QStringLiteral("设置失败，请重试"));
        QVERIFY((m.*get)()); // the switch shows the stored value again
    }

    // "导出日志": the place is asked for with the day's name; a dismissed dialog writes nothing, a
    // name without the extension gets it, a place that cannot be written says so.
    void exportLogs() {
        auto picker = std::make_shared<fakes::ScriptedFilePicker>();
        platform::setFilePicker(picker);
        AppSettingsModel m;
        QTRY_VERIFY(!m.loading());
        QCOMPARE(test::waitOrThrow(m.exportLogsTask()).text, QString());
        QCOMPARE(picker->lastSuggestedName, logexport::fileName(QDate::currentDate()));
        QVERIFY(!m.exporting());

        QVERIFY(QDir().mkpath(env->root() + QStringLiteral("/out")));
        picker->next = env->root() + QStringLiteral("/out/for-support");
        QCOMPARE(test::waitOrThrow(m.exportLogsTask()).text, QStringLiteral("日志已导出"));
        QVERIFY(test::TestEnv::readFile(env->root() + QStringLiteral("/out/for-support.zip")).contains("support-snapshot.txt"));

        picker->next = env->root() + QStringLiteral("/missing/x.zip");
        QCOMPARE(test::waitOrThrow(m.exportLogsTask()).text, QStringLiteral("导出失败，请检查保存位置后重试"));
        QVERIFY(!m.exporting());
        QCOMPARE(picker->picks, 3);
        platform::setFilePicker(nullptr);
    }
};

QTEST_MAIN(TestAppSettingsModel)
#include "test_app_settings_model.moc"
