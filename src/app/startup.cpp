#include "app/startup.h"
#include "app/app_lifecycle.h"
#include "build_config.h"
#include "app/error_hooks.h"
#include "platform/platform.h"
#include "platform/store_key.h"
#include "platform/network_events.h"
#include "service/logging/app_logger.h"
#include "service/async.h"
#include "service/logging/crash_reporter.h"
#include "service/data_migration.h"
#include "service/tray_service.h"
#include "platform/window_facility.h"
#include "state/app_state.h"
#include "ui/kit/enter_activates.h"
#include "ui/kit/interface_font.h"
#include "app/quiet_trim.h"
#ifdef TAVRO_AUTOMATION
#include "app/automation_server.h"
#endif
#include <QAccessible>
#include <QCoreApplication>
#include <QQuickStyle>
#include <QQuickWindow>

namespace tavro {
namespace {
// The Quick style must be chosen before the first QML component loads.
QCoro::Task<> initQuickStyle() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    co_return;
}

QQuickWindow *rootWindow(QQmlApplicationEngine *engine) {
    for (QObject *root : engine->rootObjects())
        if (auto *window = qobject_cast<QQuickWindow *>(root))
            return window;
    return nullptr;
}

// The tray takes over the root window's closing, then shows its icon.
QCoro::Task<> startTray(QQmlApplicationEngine *engine) {
    if (auto qtWindow = std::dynamic_pointer_cast<platform::QtWindowFacility>(platform::windowFacility())) {
        if (QQuickWindow *window = rootWindow(engine))
            qtWindow->attach(window);
    }
    co_await TrayService::instance().init();
}

// The tray shows every status of the connection service with its exit address. Connected before
// any screen listens, so the icon changes before the screens hear of a status.
void followConnectionInTray(ConnectionService &service) {
    QObject::connect(&service, &ConnectionService::statusChanged, &service, [&service](ConnStatus status) {
        std::optional<QString> exitAddress;
        if (!service.exitIp().isEmpty() && service.exitIp() != QStringLiteral("—"))
            exitAddress = service.exitIp();
        detached(TrayService::instance().updateTray(status, exitAddress));
    });
}
// Development builds' demo and end-to-end runs may shrink every delay of the tunnel's machinery by
// TAVRO_TIMING_SCALE (0 < factor <= 1) so that reconnects and re-heals play out in seconds.
AppState::Options stateOptionsFromEnvironment() {
    AppState::Options options;
    bool ok = false;
    const double factor = BuildConfig::devOverride("TAVRO_TIMING_SCALE").toDouble(&ok);
    if (!ok || factor <= 0 || factor >= 1)
        return options;
    using ms = std::chrono::milliseconds;
    const auto scale = [factor](ms d, ms floor = ms(1)) {
        return std::max(floor, ms(qint64(double(d.count()) * factor)));
    };
    ConnectionService::Timing t;
    for (auto &d : t.probeDelays)
        d = scale(d);
    for (auto &d : t.reconnectPauses)
        d = scale(d);
    t.healthInterval = scale(t.healthInterval, ms(200));
    // Probes still cross real sockets: keep their time-outs workable.
    t.concurrentProbeTimeout = scale(t.concurrentProbeTimeout, ms(500));
    t.sequentialProbeTimeout = scale(t.sequentialProbeTimeout, ms(800));
    t.shutdownStartWait = scale(t.shutdownStartWait, ms(2000));
    t.shutdownGrace = scale(t.shutdownGrace, ms(500));
    t.pathSettle = scale(t.pathSettle, ms(200));
    options.connectionTiming = t;
    options.makeRunner = [factor] {
        auto rt = SingboxRunner::Timing::scaled(factor);
        rt.clash.connectTimeoutMs = std::max(rt.clash.connectTimeoutMs, 600);
        rt.clash.receiveTimeoutMs = std::max(rt.clash.receiveTimeoutMs, 800);
        return std::make_unique<SingboxRunner>(rt);
    };
    AppLogger::instance().info(QStringLiteral("app"), QStringLiteral("timing scale ") + QString::number(factor));
    return options;
}

// A wake-up or another network: a connection that is up verifies its path again. The watcher lives
// as long as the application.
void watchNetworkEvents() {
    platform::NetworkEvents *events = platform::makeNativeNetworkEvents().release();
    events->setParent(QCoreApplication::instance());
    const auto check = [](const QString &reason) {
        if (AppState *state = AppState::current())
            if (ConnectionService *service = state->connectionServiceIfCreated())
                service->pathMayHaveChanged(reason);
    };
    QObject::connect(events, &platform::NetworkEvents::resumed, events, [check] { check(QStringLiteral("resume")); });
    QObject::connect(events, &platform::NetworkEvents::defaultRouteChanged, events, [check] { check(QStringLiteral("default_route")); });
}

QCoro::Task<> logStoreKeySource() {
    const QString source = co_await platform::storeKeySource();
    AppLogger::instance().info(QStringLiteral("store"), QStringLiteral("key: ") + source);
}
} // namespace

QCoro::Task<> startUp(QQmlApplicationEngine *engine) {
    platform::setNoticeSink([](const QString &tag, const QString &message) { AppLogger::instance().warn(tag, message); });
    co_await DataMigration::migrateIfNeeded();

    auto &facilities = platform::Platform::get();
    {
        auto style = initQuickStyle();
        auto notifications = facilities.notifier->setup(QStringLiteral("Tavro Valdor"));
        auto logger = AppLogger::instance().init();
        auto crash = CrashReporter::instance().init();
        co_await style;
        co_await notifications;
        co_await logger;
        co_await crash;
    }

    facilities.autostart->setup(QStringLiteral("Tavro Valdor"), QCoreApplication::applicationFilePath(), {});

    installUiFrameworkHook(*engine);
    installTopLevelHandler(); // the platform-callback hook is ValdorApplication::notify

    AppLogger::instance().info(QStringLiteral("app"), QStringLiteral("app start"));
    // Which protection the encrypted store uses depends on the desktop; support wants to know. The
    // key is looked up off the UI thread, once for the process, while the window comes up.
    detached(logStoreKeySource());

    // The one state container, for the life of the process; the QML singleton hands it out.
    if (!AppState::current())
        AppState::setCurrent(new AppState(stateOptionsFromEnvironment(), QCoreApplication::instance()));
    AppState *state = AppState::current();
    followConnectionInTray(state->connectionService());
    // A run configuration left by a run that died holds that account's keys; nothing reads it now.
    SingboxRunner::removeStaleRunConfig();
    // Rules an earlier run left in force mid-session stay (blocked) until the user lifts them.
    if (TunnelGuard::enabledByBuild())
        detached(state->connectionService().restoreGuard());
    watchNetworkEvents();

    installInterfaceFont();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
#ifdef TAVRO_AUTOMATION
    // The channel reports what a screen reader is told; controls publish their roles and names only
    // while accessibility is on from their creation, and no platform bridge turns it on under test.
    // Asked for explicitly: the accessible tree costs memory and time the benchmarks must not see.
    if (QCoreApplication::arguments().contains(QStringLiteral("--automation"))
        && qEnvironmentVariableIntValue("TAVRO_AUTOMATION_ACCESSIBLE") == 1)
        QAccessible::setActive(true);
#endif
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/TavroValdor/shell/Main.qml")));
    // The exit request, the tray's actions and the update checks, for as long as the window's engine.
    new AppLifecycle(state, rootWindow(engine), engine);
    for (QObject *root : engine->rootObjects())
        installEnterActivates(qobject_cast<QQuickWindow *>(root));
    installQuietTrim(engine, QCoreApplication::instance());
#ifdef TAVRO_AUTOMATION
    for (QObject *root : engine->rootObjects())
        if (auto *window = qobject_cast<QQuickWindow *>(root))
            AutomationServer::noteFirstFrame(window);
    AutomationServer::startFromEnvironment(QCoreApplication::arguments(), engine, QCoreApplication::instance());
#endif

    detached(startTray(engine));
}

} // namespace tavro
