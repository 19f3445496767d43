// tavro-devserver: the fake backend as a standalone program for demos and manual runs.
// Binds 127.0.0.1 only. The first line of output is "TAVRO_BACKEND_URL=<url>" for scripts.
#include "fake_backend.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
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
    parser.addOptions({portOpt, exitOpt, quietOpt, updateOpt, packageOpt, notesOpt, mandatoryOpt, paceOpt, noLengthOpt});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool okPort = false;
    const uint port = parser.value(portOpt).toUInt(&okPort);
    if (!okPort || port > 65535) {
        err << "invalid --port: " << parser.value(portOpt) << Qt::endl;
        return 2;
    }

    tavro::fakes::FakeBackend backend;
    if (parser.isSet(exitOpt)) {
        QHostAddress addr;
        if (!addr.setAddress(parser.value(exitOpt)) || addr.protocol() != QAbstractSocket::IPv4Protocol) {
            err << "invalid --exit-ip: " << parser.value(exitOpt) << Qt::endl;
            return 2;
        }
        backend.setExitIp(addr.toString());
    }
    if (parser.isSet(updateOpt)) {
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
    const int paceBytes = pace.size() == 2 ? pace[0].toInt() : 0;
    const int paceMs = pace.size() == 2 ? pace[1].toInt() : 0;
    backend.setDownloadPacing(paceBytes > 0 ? paceBytes : 0, qMax(0, paceMs), !parser.isSet(noLengthOpt));
    if (!backend.start(quint16(port))) {
        err << "cannot bind 127.0.0.1:" << port << Qt::endl;
        return 1;
    }

    out << "TAVRO_BACKEND_URL=" << backend.baseUrl() << Qt::endl;
    out << "exit address: " << backend.exitIp() << Qt::endl;
    out << "demo accounts (phone / password):" << Qt::endl;
    for (const auto &a : backend.demoAccounts())
        out << "  " << a.phone << " / " << a.password << "  " << a.name << " - " << a.about << Qt::endl;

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
