// A full all-pass diagnosis run against the loopback fakes: its wall time divided by the sum of the
// delays the fakes were given (connectivity answer, echo answer, two exit verifications, one STUN
// answer). Name resolution of "localhost" has no configured delay. The ratio shows what the
// service itself adds on top of the network it waits for.
//
//   build/bench/bench_diagnosis [delay ms per fake = 50] [runs = 7]
#include "api/api_client.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "fake_connectivity.h"
#include "fake_stun.h"
#include "memory_secure_store.h"
#include "mini_http.h"
#include "model/profile.h"
#include "service/diagnosis/diagnosis_service.h"
#include "support/test_env.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavro;
using namespace std::chrono_literals;

namespace {
const QString kDevice = QStringLiteral("0c7e3f7a-2b1d-4e6f-9a8b-1c2d3e4f5a6b");

QCoro::Task<int> passes(std::shared_ptr<DiagnosisService> service) {
    int n = 0;
    QCORO_FOREACH(const DiagStep &step, service->run()) n += step.state == DiagState::pass;
    co_return n;
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int delayMs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 7;

    test::TestEnv env;
    fakes::FakeBackend backend;
    fakes::FakeConnectivity connectivity;
    fakes::FakeStunServer stun;
    fakes::MiniHttpServer echo([delayMs](const fakes::HttpRequest &) {
        fakes::HttpResponse r;
        r.body = "{\"ip\":\"45.77.10.20\"}";
        r.delayMs = delayMs;
        return r;
    });
    if (!backend.start() || !connectivity.start() || !stun.start() || !echo.listen()) {
        std::fprintf(stderr, "fakes did not start\n");
        return 1;
    }
    backend.setExitIp(QStringLiteral("45.77.10.20"));
    stun.setMappedAddress(QStringLiteral("45.77.10.20"));
    auto store = std::make_shared<fakes::MemorySecureStore>();
    auto tokens = std::make_shared<TokenStorage>(store);
    const auto pair = backend.issueTokens(QStringLiteral("13800000000"));
    QCoro::waitFor(tokens->saveTokens(pair.first, pair.second));
    ApiClient client(tokens, [] {}, ApiClient::Timing{}, QUrl(backend.baseUrl()));
    CustomerApi api(client);
    QCoro::waitFor(api.profile(kDevice));

    connectivity.setDelayMs(delayMs);
    stun.setDelayMs(delayMs);
    fakes::Fault slow = fakes::Fault::delayed(delayMs);
    backend.setFault(QStringLiteral("/api/v1/customer/verify_egress"), slow);
    const double configured = 5.0 * delayMs;

    DiagnosisService::Settings settings;
    settings.connectivityUrl = QUrl(connectivity.url());
    settings.echoUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(echo.port()));
    settings.dnsTestHost = QStringLiteral("localhost");
    settings.stunServers = {{QStringLiteral("127.0.0.1"), stun.port()}};

    std::vector<double> ratios;
    for (int i = 0; i < runs + 1; ++i) {
        QElapsedTimer clock;
        clock.start();
        const int passed = QCoro::waitFor(passes(std::make_shared<DiagnosisService>(api, kDevice, DiagnosisService::Timing{}, settings)));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (passed != 4) {
            std::fprintf(stderr, "run %d: %d of 4 checks passed\n", i, passed);
            return 1;
        }
        if (i > 0) ratios.push_back(ms / configured); // the first run warms the connections' code paths
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("delay per fake: %d ms (sum of configured delays %.0f ms), runs: %d\n", delayMs, configured, runs);
    std::printf("all-pass run: median %.1f ms, ratio to configured delays %.3f (min %.3f, max %.3f)\n",
                ratios[ratios.size() / 2] * configured, ratios[ratios.size() / 2], ratios.front(), ratios.back());
    return 0;
}
