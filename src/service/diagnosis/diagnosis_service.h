#pragma once
// The line check behind the diagnosis screen: four checks in a fixed order (reachability, the TCP
// exit, name resolution, the UDP exit through STUN), each reported as running and then with its
// verdict. The exit checks ask the backend whether the address the outside world sees is the one
// assigned to this device. One instance per run; nothing is kept between runs.
#include "service/diagnosis/diag_step.h"
#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace tavro {

class CustomerApi;

struct DiagnosisTiming {
    using ms = std::chrono::milliseconds;
    ms connectivityTimeout{5000}; // connect and receive, each
    ms echoTimeout{8000};
    ms dnsTimeout{5000};
    ms stunResolveTimeout{3000};
    ms stunAnswerTimeout{3000};
};

struct StunServer {
    QString host;
    quint16 port = 0;
};

struct DiagnosisSettings {
    QUrl connectivityUrl; // empty: BuildConfig::connectivityUrl()
    QUrl echoUrl;         // empty: BuildConfig::probeEchoUrl()
    QString dnsTestHost;  // empty: BuildConfig::dnsTestHost()
    std::vector<StunServer> stunServers; // empty: BuildConfig::stunServer1/2 (ports 19302, 3478 by default)
    // "host:port", or "host" with the given port.
    static StunServer parseStunServer(const QString &setting, quint16 defaultPort);
};

class DiagnosisService {
public:
    using Timing = DiagnosisTiming;
    using Settings = DiagnosisSettings;

    DiagnosisService(CustomerApi &api, QString deviceId, Timing timing = {}, Settings settings = {});

    // Exactly eight reports (running, verdict) for checks 1 to 4, then the end; never an error.
    // A listener that stops iterating ends the run at that report.
    QCoro::AsyncGenerator<DiagStep> run();

    // The summary the screen and the support sheet show for a list of reports.
    static QString summarize(const std::vector<DiagStep> &steps);

    static QString titleOf(int id);
    static DiagStep runningStep(int id);

    // One STUN attempt: the mapped IPv4 address, or nothing after the resolution or answer limit.
    static QCoro::Task<std::optional<QString>> stunQuery(QString host, quint16 port, Timing timing);
    // The backend's judgement of an observed address: nothing when it cannot judge.
    static QCoro::Task<std::optional<bool>> verify(CustomerApi *api, QString deviceId, QString ip);
    // The observed address in an IP-echo body: a JSON object's text `ip`, else the first dotted
    // quad of a text body.
    static std::optional<QString> echoAddress(const QByteArray &body);

private:
    QCoro::Task<DiagStep> checkConnectivity();
    QCoro::Task<DiagStep> checkEgressTcp();
    QCoro::Task<DiagStep> checkDns();
    QCoro::Task<DiagStep> checkUdp();
    QCoro::Task<std::optional<QString>> stunMappedIp();

    CustomerApi *m_api;
    QString m_deviceId;
    Timing m_timing;
    Settings m_settings;
};

} // namespace tavro
