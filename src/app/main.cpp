#include "clean_exit.h"
#include "error_hooks.h"
#include "service/async.h"
#include "startup.h"
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavroValdorPlugin)

int main(int argc, char *argv[]) {
    tavro::ValdorApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tavro Valdor"));
    app.setOrganizationName(QStringLiteral("Tavro"));
    app.setQuitOnLastWindowClosed(false);
    tavro::installTopLevelHandler();
    tavro::installCleanExit(app);
    QQmlApplicationEngine engine;
    tavro::detached(tavro::startUp(&engine));
    return app.exec();
}
