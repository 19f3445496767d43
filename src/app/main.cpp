#include "app/clean_exit.h"
#include "app/error_hooks.h"
#include "service/async.h"
#include "platform/firewall_guard.h"
#include "app/startup.h"
#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QThreadPool>
#include <cstring>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavroValdorPlugin)

namespace {
// `--reset-firewall`: removes every rule of the guard and exits, without a window (the uninstaller
// runs it, and an administrator can when a machine stays blocked). 0 when none is left.
int resetFirewall(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const auto guard = tavro::platform::firewallGuard();
    return QCoro::waitFor(guard->clear()) ? 0 : 1;
}
} // namespace

int main(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reset-firewall") == 0)
            return resetFirewall(argc, argv);
    tavro::ValdorApplication app(argc, argv);
    // The raster engine splits large fills across the global pool's threads. For a window this
    // size the hand-off costs more than it saves, and each thread the pool starts again after its
    // idle expiry brings its own heap arena; one thread draws the same pixels.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    app.setApplicationName(QStringLiteral("Tavro Valdor"));
    app.setOrganizationName(QStringLiteral("Tavro"));
    app.setQuitOnLastWindowClosed(false);
    tavro::installTopLevelHandler();
    tavro::installCleanExit(app);
    QQmlApplicationEngine engine;
    tavro::detached(tavro::startUp(&engine));
    return app.exec();
}
