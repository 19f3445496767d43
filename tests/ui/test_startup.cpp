// Start-up sequence and the three error hooks, with the real window offscreen.
#include "app/error_hooks.h"
#include "service/logging/app_logger.h"
#include "service/async.h"
#include "app/quiet_trim.h"
#include "app/startup.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <QCoro/QCoroTimer>
#include <QtTest>

// Starts the app once with its QML window, then raises one error on each of three routes: a QML
// type that can't be built, an exception from an event handler, and an exception from a detached
// coroutine. Each route is recognised by its own source line in the crash text. Qt Test runs the
// slots in declaration order, and the first creates the engine that later ones use, so it must
// stay first. The trim test stands apart and shares none of this state.
Q_IMPORT_QML_PLUGIN(TavroValdorPlugin)

using namespace tavro;
using tavro::test::TestEnv;

namespace {
struct Thrower : QObject {
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("callback failed for 198.51.100.7");
        return QObject::event(e);
    }
};
// The sleep suspends first, so the throw happens when the event loop resumes the coroutine, after
// the caller has already handed the task to detached().
QCoro::Task<> failLater() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::logic_error("async step failed eyJhbGc.eyJzdWI.sig");
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
    TestEnv m_env; // one support directory for the whole run: the start-up writes to it first
    // Null until the first slot fills it; cleanupTestCase deletes it.
    QQmlApplicationEngine *m_engine = nullptr;

private slots:
    void firstStartCreatesDirectoriesAndLogsAppStart() {
        m_engine = new QQmlApplicationEngine(this);
        QCoro::waitFor(startUp(m_engine));
        QTRY_VERIFY(!m_engine->rootObjects().isEmpty());
        QVERIFY(QFileInfo(m_env.supportDir() + QStringLiteral("/logs")).isDir());
        QVERIFY(QFileInfo(m_env.supportDir() + QStringLiteral("/crash")).isDir());
        const QString log = QString::fromUtf8(m_env.logText());
        // Without the multiline option, ^ matches only at the start of the text, so this must be
        // the very first log line. Three or six fraction digits pass.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? \[INFO\] app · app start\n)"))
                     .match(log).hasMatch(), qPrintable(log));
        auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Tavro Valdor"));
        QCOMPARE(window->color(), QColor(QStringLiteral("#0E1116")));
        QVERIFY(window->findChild<QObject *>(names::gate::spinner));
    }

    void uiFrameworkErrorDrawsFallbackAndIsReported() {
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("Broken.qml"));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("import QtQuick\nItem { NoSuchType { } }\n");
        // Closing flushes the text to disk before the loader opens the file by URL.
        f.close();
        QQmlComponent component(m_engine);
        // Only the inner source points at the broken file, so the outer component still builds and
        // the healthy sibling can be checked.
        component.setData(QStringLiteral("import QtQuick\nimport TavroValdor\nItem { width: 300; height: 300\n"
                                         "SafeLoader { objectName: 'part'; width: 300; height: 150; source: '%1' }\n"
                                         "Rectangle { objectName: 'healthy'; y: 150; width: 300; height: 150 } }")
                              .arg(QUrl::fromLocalFile(broken).toString())
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *panel = root->findChild<QQuickItem *>(names::fallback::panel);
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(root->findChild<QQuickItem *>(QStringLiteral("healthy"))->isVisible());
        QTRY_VERIFY(m_env.crashText().contains("source:   ui\n"));
        const QByteArray crash = m_env.crashText();
        // One broken file must give exactly one report; the wait above would also pass with two.
        QCOMPARE(crash.count("source:   ui\n"), 1);
        QVERIFY(crash.contains("type:     tavro::QmlBuildError\n"));
        QVERIFY(crash.contains("widget_tree:\n"));
        QVERIFY(crash.contains("NoSuchType"));
    }

    void platformCallbackErrorIsHandled() {
        // Lives on the stack, so it must outlast delivery: the wait below runs the event loop
        // while it is still in scope. The queue owns the posted event.
        Thrower target;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QTRY_VERIFY(m_env.crashText().contains("source:   platform\n"));
        const QByteArray crash = m_env.crashText();
        // The last two parts of the thrown address must come out masked.
        QVERIFY(crash.contains("summary:  callback failed for 198.51.x.x\n"));
        QVERIFY(crash.contains("type:     std::runtime_error\n"));
    }

    void detachedErrorReachesTopLevelHandler() {
        detached(failLater());
        QTRY_VERIFY(m_env.crashText().contains("source:   toplevel\n"));
        const QByteArray crash = m_env.crashText();
        QVERIFY(crash.contains("summary:  async step failed <jwt>\n"));
        QVERIFY(crash.contains("type:     std::logic_error\n"));
        // The window still answers after all three.
        auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(window->isVisible());
        // The escapes are the UTF-8 bytes of the middle dot.
        QVERIFY(m_env.logText().contains("[ERROR] crash \xC2\xB7 toplevel \xC2\xB7 std::logic_error"));
    }

    // Freed memory goes back once, after the releases stop, not once per release.
    void quietTrimWaitsForQuiet() {
        int trims = 0;
        // Five releases 20 ms apart take about 100 ms, well inside the 500 ms quiet period, so the
        // count is still 0 after the loop.
        QuietTrim trim(500, [&trims] { ++trims; });
        for (int i = 0; i < 5; ++i) {
            trim.noteRelease();
            QTest::qWait(20);
        }
        QCOMPARE(trims, 0);
        QTRY_COMPARE(trims, 1);
        // Longer than the quiet period, so a second pending trim would show up here.
        QTest::qWait(600);
        QCOMPARE(trims, 1);
    }

    // The engine is also a child of this object, but children go in the QObject destructor, after
    // m_env is destroyed. Deleting it here keeps the support directory alive for the engine's
    // shutdown.
    void cleanupTestCase() { delete m_engine; }
};

int main(int argc, char **argv) {
    // Declared before the test object, so it is destroyed after it.
    ValdorApplication app(argc, argv);
    TestStartup t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_startup.moc"
