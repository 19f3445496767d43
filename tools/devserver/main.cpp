// tavro-devserver: the fake backend as a standalone program for demos and manual runs.
// Binds 127.0.0.1 only. The first line of output is "TAVRO_BACKEND_URL=<url>" for scripts.
#include "fake_backend.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavro-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavro Valdor development backend (loopback only)"));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port to bind on 127.0.0.1 (0: any free port)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption exitOpt(QStringLiteral("exit-ip"), QStringLiteral("Exit address assigned to every line and device."),
                                     QStringLiteral("A.B.C.D"));
    const QCommandLineOption quietOpt(QStringLiteral("quiet"), QStringLiteral("Do not print one line per request."));
    const QCommandLineOption shipOpt(QStringLiteral("ship-after"),
                                     QStringLiteral("Seconds until a paid hardware order ships, and again until it arrives (0: never)."),
                                     QStringLiteral("S"), QStringLiteral("20"));
    parser.addOptions({portOpt, exitOpt, quietOpt, shipOpt});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool okPort = false;
    const uint port = parser.value(portOpt).toUInt(&okPort);
    if (!okPort || port > 65535) {
        err << "invalid --port: " << parser.value(portOpt) << Qt::endl;
        return 2;
    }

    bool okShip = false;
    const int shipSecs = parser.value(shipOpt).toInt(&okShip);
    if (!okShip || shipSecs < 0 || shipSecs > 86400) {
        err << "invalid --ship-after: " << parser.value(shipOpt) << Qt::endl;
        return 2;
    }

    tavro::fakes::FakeBackend backend;
    backend.setShippingDelay(std::chrono::seconds(shipSecs));
    if (parser.isSet(exitOpt)) {
        QHostAddress addr;
        if (!addr.setAddress(parser.value(exitOpt)) || addr.protocol() != QAbstractSocket::IPv4Protocol) {
            err << "invalid --exit-ip: " << parser.value(exitOpt) << Qt::endl;
            return 2;
        }
        backend.setExitIp(addr.toString());
    }
    if (!backend.start(quint16(port))) {
        err << "cannot bind 127.0.0.1:" << port << Qt::endl;
        return 1;
    }

    out << "TAVRO_BACKEND_URL=" << backend.baseUrl() << Qt::endl;
    out << "exit address: " << backend.exitIp() << Qt::endl;
    out << "demo accounts (phone / password):" << Qt::endl;
    for (const auto &a : backend.demoAccounts())
        out << "  " << a.phone << " / " << a.password << "  " << a.name << " - " << a.about << Qt::endl;
    for (const auto &a : backend.demoAccounts())
        out << "orders of " << a.phone << ": " << backend.orderNos(a.phone).join(QLatin1Char(' ')) << Qt::endl;
    if (shipSecs > 0)
        out << "paid hardware orders ship after " << shipSecs << " s and arrive " << shipSecs << " s later" << Qt::endl;

    if (!parser.isSet(quietOpt)) {
        // Paths only: query strings and bodies may carry identifiers and tokens.
        QObject::connect(&backend, &tavro::fakes::FakeBackend::requestServed, &app,
                         [&out](const tavro::fakes::LoggedRequest &r) {
                             out << r.method << ' ' << QString::fromLatin1(r.rawPath) << " -> "
                                 << (r.status ? QString::number(r.status) : QStringLiteral("no answer")) << Qt::endl;
                         });
    }
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
