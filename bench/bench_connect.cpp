// Connect latency: the time from connect() to the `connected` event, divided by the exit
// endpoint's answer delay. With a prewarmed core a connect costs a selector switch and one probe
// round; from a cold start it also waits for the core to come up. Product timing throughout; the
// core is the fake core, the backend the in-process fake.
//
//   build/bench/bench_connect [exit delay ms = 50] [runs = 7]
#include "api/api_client.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "fake_core_control.h"
#include "memory_secure_store.h"
#include "service/tunnel/connection_service.h"
#include "service/device_id.h"
#include "support/test_env.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCoro/QCoroTask>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavro;

namespace {

// Milliseconds from connect() to the delivery of the `connected` event; -1 when it failed.
double timeConnect(ConnectionService &svc) {
    QElapsedTimer clock;
    double at = -1;
    const auto conn = QObject::connect(&svc, &ConnectionService::statusChanged, &svc, [&](ConnStatus s) {
        if (s == ConnStatus::connected && at < 0) at = double(clock.nsecsElapsed()) / 1e6;
    });
    clock.start();
    const auto res = QCoro::waitFor(svc.connect());
    const bool seen = QTest::qWaitFor([&] { return at >= 0; }, 2000);
    QObject::disconnect(conn);
    return res.ok() && seen ? at : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int delayMs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;

    test::TestEnv env;
    test::FakeCoreEnv core(env.root());
    fakes::FakeBackend backend;
    if (!core.ok() || !backend.start()) {
        std::fprintf(stderr, "fake core or backend did not start\n");
        return 1;
    }
    qputenv("TAVRO_FAKE_EXIT_DELAY_MS", QByteArray::number(delayMs));
    const QString exitIp = QStringLiteral("45.77.10.20");
    backend.setExitIp(exitIp);
    auto store = std::make_shared<fakes::MemorySecureStore>();
    auto tokens = std::make_shared<TokenStorage>(store);
    const auto pair = backend.issueTokens(backend.demoAccounts().first().phone);
    QCoro::waitFor(tokens->saveTokens(pair.first, pair.second));
    ApiClient client(tokens, [] {}, ApiClient::Timing(), QUrl(backend.baseUrl()));
    CustomerApi api(client);
    auto ids = std::make_shared<DeviceIdStore>(store);

    std::vector<double> warm, cold;
    {
        // Prewarmed: the core runs on `direct`; each connect switches and probes.
        ConnectionService svc(&api, ids, ConnectionService::Timing(),
                              std::make_unique<SingboxRunner>(SingboxRunner::Timing()));
        QCoro::waitFor(svc.prewarm());
        for (int i = 0; i < runs; ++i) {
            const double ms = timeConnect(svc);
            if (ms >= 0) warm.push_back(ms);
            QCoro::waitFor(svc.disconnect());
        }
        QCoro::waitFor(svc.shutdown());
    }
    for (int i = 0; i < runs; ++i) {
        // Cold: a new service with no core and no cached profile.
        ConnectionService svc(&api, ids, ConnectionService::Timing(),
                              std::make_unique<SingboxRunner>(SingboxRunner::Timing()));
        const double ms = timeConnect(svc);
        if (ms >= 0) cold.push_back(ms);
        QCoro::waitFor(svc.shutdown());
    }
    if (warm.empty() || cold.empty()) {
        std::fprintf(stderr, "connects failed (warm %zu, cold %zu)\n", warm.size(), cold.size());
        return 1;
    }
    const double w = median(warm), c = median(cold);
    std::printf("exit endpoint delay: %d ms, runs: %d (medians)\n", delayMs, runs);
    std::printf("prewarmed core: connect -> connected %.1f ms, ratio to delay %.2f\n", w, w / delayMs);
    std::printf("cold start:     connect -> connected %.1f ms, ratio to delay %.2f\n", c, c / delayMs);
    std::printf("cold / prewarmed: %.2f\n", c / w);
    return 0;
}
