// tavro-devserver: the fake backend as a standalone program for demos and manual runs.
// Binds 127.0.0.1 only. The first line of output is "TAVRO_BACKEND_URL=<url>" for scripts.
#include "fake_backend.h"
#include "fake_connectivity.h"
#include "fake_stun.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTextStream>
#include <csignal>
#include <cstdio>

// Checks the options, sets up the fake backend, connectivity endpoint and STUN responders from
// them, and starts each in turn. Once all are bound it prints their addresses as NAME=value lines,
// followed by text for people, and then serves from the event loop until told to quit. The exit
// code is 2 for an option value it cannot use and 1 when a server cannot bind. Settings go into
// the backend before it starts, and the STUN responders are set up after it because they report
// its exit address by default.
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
    // An announced update (demos and the update flow's end-to-end test).
    const QCommandLineOption updateOpt(QStringLiteral("update"), QStringLiteral("Announce this version (build 1) as the newest."),
                                       QStringLiteral("VERSION"));
    const QCommandLineOption packageOpt(QStringLiteral("update-package"), QStringLiteral("The update package's file."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption notesOpt(QStringLiteral("update-notes"), QStringLiteral("The update's release notes."),
                                      QStringLiteral("TEXT"));
    const QCommandLineOption mandatoryOpt(QStringLiteral("update-mandatory"), QStringLiteral("Announce the update as mandatory."));
    const QCommandLineOption paceOpt(QStringLiteral("download-pace"),
                                     QStringLiteral("Send the package in chunks of BYTES every MS milliseconds."),
                                     QStringLiteral("BYTES:MS"));
    const QCommandLineOption noLengthOpt(QStringLiteral("download-no-length"), QStringLiteral("Do not announce the package's size."));
    // The diagnosis's outside world: a connectivity-check endpoint and two STUN responders.
    const QCommandLineOption connectivityOpt(QStringLiteral("connectivity"),
                                             QStringLiteral("Connectivity check answer: 204, 200-empty, 200-page, 302 or hang."),
                                             QStringLiteral("MODE"), QStringLiteral("204"));
    const QCommandLineOption stunOpt(QStringLiteral("stun"),
                                     QStringLiteral("STUN answers: answer, silent, wrong-cookie, wrong-id, ipv6-only, "
                                                    "mapped-then-xor or truncated-attribute."),
                                     QStringLiteral("MODE"), QStringLiteral("answer"));
    const QCommandLineOption stunAddrOpt(QStringLiteral("stun-address"),
                                         QStringLiteral("Address the STUN responders report (default: the exit address)."),
                                         QStringLiteral("A.B.C.D"));
    const QCommandLineOption shipOpt(QStringLiteral("ship-after"),
                                     QStringLiteral("Seconds until a paid hardware order ships, and again until it arrives (0: never)."),
                                     QStringLiteral("S"), QStringLiteral("20"));
    parser.addOptions({portOpt, exitOpt, quietOpt, updateOpt, packageOpt, notesOpt, mandatoryOpt, paceOpt, noLengthOpt,
                       connectivityOpt, stunOpt, stunAddrOpt, shipOpt});
    // Handles --help and unknown options itself by printing a message and ending the process, so
    // the code below sees only known options.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool okPort = false;
    const uint port = parser.value(portOpt).toUInt(&okPort);
    // The range is checked before the cast to quint16 further down. Without it 65536 would wrap to
    // 0 and quietly bind any free port. Empty, negative and non-numeric text already fails in
    // toUInt.
    if (!okPort || port > 65535) {
        err << "invalid --port: " << parser.value(portOpt) << Qt::endl;
        return 2;
    }

    bool okShip = false;
    const int shipSecs = parser.value(shipOpt).toInt(&okShip);
    // The upper limit of 86400 seconds is one day. 0 is let through because it means that orders
    // never ship.
    if (!okShip || shipSecs < 0 || shipSecs > 86400) {
        err << "invalid --ship-after: " << parser.value(shipOpt) << Qt::endl;
        return 2;
    }

    tavro::fakes::FakeBackend backend;
    backend.setShippingDelay(std::chrono::seconds(shipSecs));
    if (parser.isSet(exitOpt)) {
        QHostAddress addr;
        // setAddress also accepts IPv6, so the protocol is tested as well: "::1" parses but is
        // refused.
        if (!addr.setAddress(parser.value(exitOpt)) || addr.protocol() != QAbstractSocket::IPv4Protocol) {
            err << "invalid --exit-ip: " << parser.value(exitOpt) << Qt::endl;
            return 2;
        }
        backend.setExitIp(addr.toString());
    }
    // The package, notes and mandatory options are read only in here, so they have no effect
    // without --update.
    if (parser.isSet(updateOpt)) {
        // Used when no package file is named, so an update can be announced with --update alone.
        QByteArray package = QByteArrayLiteral("PK\x05\x06 tavro valdor placeholder package");
        if (parser.isSet(packageOpt)) {
            QFile f(parser.value(packageOpt));
            if (!f.open(QIODevice::ReadOnly)) {
                err << "cannot read --update-package: " << parser.value(packageOpt) << Qt::endl;
                return 2;
            }
            package = f.readAll();
        }
        backend.setUpdate(parser.value(updateOpt), 1, package, parser.value(notesOpt), parser.isSet(mandatoryOpt));
    }
    const QStringList pace = parser.value(paceOpt).split(QLatin1Char(':'));
    // "65536:100" gives 65536 bytes every 100 ms. Without the option the split yields a single
    // part, so both values are 0; text that is not a number also counts as 0, and negative values
    // are raised to 0 below.
    const int paceBytes = pace.size() == 2 ? pace[0].toInt() : 0;
    const int paceMs = pace.size() == 2 ? pace[1].toInt() : 0;
    backend.setDownloadPacing(paceBytes > 0 ? paceBytes : 0, qMax(0, paceMs), !parser.isSet(noLengthOpt));
    if (!backend.start(quint16(port))) {
        err << "cannot bind 127.0.0.1:" << port << Qt::endl;
        return 1;
    }

    bool okMode = false;
    tavro::fakes::FakeConnectivity connectivity;
    connectivity.setMode(tavro::fakes::FakeConnectivity::modeFromName(parser.value(connectivityOpt), &okMode));
    if (!okMode) {
        err << "invalid --connectivity: " << parser.value(connectivityOpt) << Qt::endl;
        return 2;
    }
    // Two responders on endpoints of their own with the same mode and address, so both give the
    // same kind of answer.
    tavro::fakes::FakeStunServer stun1, stun2;
    for (auto *stun : {&stun1, &stun2}) {
        // okMode is overwritten on each pass, but both passes parse the same text, so the last
        // result holds for both and one check after the loop is enough.
        stun->setMode(tavro::fakes::FakeStunServer::modeFromName(parser.value(stunOpt), &okMode));
        // The backend already has any address given with --exit-ip, so by default the STUN answers
        // agree with it.
        stun->setMappedAddress(parser.isSet(stunAddrOpt) ? parser.value(stunAddrOpt) : backend.exitIp());
    }
    if (!okMode) {
        err << "invalid --stun: " << parser.value(stunOpt) << Qt::endl;
        return 2;
    }
    // Evaluated from left to right, stopping at the first server that fails to start.
    if (!connectivity.start() || !stun1.start() || !stun2.start()) {
        err << "cannot bind the diagnosis endpoints on 127.0.0.1" << Qt::endl;
        return 1;
    }

    // Printed only after the servers have started, because with port 0 the real port is not known
    // before that. Qt::endl flushes, so a script reading from a pipe gets each line at once.
    out << "TAVRO_BACKEND_URL=" << backend.baseUrl() << Qt::endl;
    out << "TAVRO_CONNECTIVITY_URL=" << connectivity.url() << Qt::endl;
    out << "TAVRO_STUN_SERVER_1=" << stun1.setting() << Qt::endl;
    out << "TAVRO_STUN_SERVER_2=" << stun2.setting() << Qt::endl;
    // localhost resolves on the machine itself, so the name check needs no outside DNS server.
    out << "TAVRO_DNS_TEST_HOST=localhost" << Qt::endl;
    out << "exit address: " << backend.exitIp() << Qt::endl;
    out << "demo accounts (phone / password):" << Qt::endl;
    for (const auto &a : backend.demoAccounts())
        out << "  " << a.phone << " / " << a.password << "  " << a.name << " - " << a.about << Qt::endl;
    for (const auto &a : backend.demoAccounts())
        out << "orders of " << a.phone << ": " << backend.orderNos(a.phone).join(QLatin1Char(' ')) << Qt::endl;
    // With a delay of 0 nothing ships, so the line would be wrong and is left out.
    if (shipSecs > 0)
        out << "paid hardware orders ship after " << shipSecs << " s and arrive " << shipSecs << " s later" << Qt::endl;

    if (!parser.isSet(quietOpt)) {
        // Paths only: query strings and bodies may carry identifiers and tokens.
        QObject::connect(&backend, &tavro::fakes::FakeBackend::requestServed, &app,
                         [&out](const tavro::fakes::LoggedRequest &r) {
                             // A status of 0 marks a request that was given no answer. The stream
                             // is captured by reference, which holds because it was declared
                             // before the backend and so outlives it.
                             out << r.method << ' ' << QString::fromLatin1(r.rawPath) << " -> "
                                 << (r.status ? QString::number(r.status) : QStringLiteral("no answer")) << Qt::endl;
                         });
    }
    // Support tickets are the demo's visible outcome: always shown.
    QObject::connect(&backend, &tavro::fakes::FakeBackend::requestServed, &app, [&out](const tavro::fakes::LoggedRequest &r) {
        // Only accepted tickets are shown. Line breaks in the text become a visible mark, so each
        // ticket stays on one line of output.
        if (r.path == QLatin1String("/api/ticket") && r.status == 200)
            out << "ticket: " << r.formValue(QStringLiteral("content")).replace(QLatin1Char('\n'), QStringLiteral(" ⏎ ")) << Qt::endl;
    });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
