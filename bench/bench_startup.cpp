// Start-up time: from launching the client process to its first frame, offscreen, against the
// development server. Two cases: an empty support directory (first start: sign-in screen) and a
// signed-in restart (straight to the shell). Medians of N runs.
//   ./run build && build/bench/bench_startup [runs=7]
#include "app_harness.h"
#include "support/test_env.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavro;

namespace {
// Milliseconds from just before the process start to the first frame; -1 when it never came.
double launchToFirstFrame(const QString &buildDir, const QString &url, const QString &root) {
    fakes::AppProcess app;
    const double launched = double(QDateTime::currentMSecsSinceEpoch());
    if (!app.start(buildDir, url, root))
        return -1;
    double at = 0;
    fakes::AutomationClient::waitUntil([&] {
        at = app.client().status().value(QStringLiteral("firstFrameAt")).toDouble();
        return at > 0;
    }, 20000);
    return at > 0 ? at - launched : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString buildDir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    fakes::DevServerProcess server;
    if (!server.start(buildDir)) {
        std::fprintf(stderr, "development server did not start\n");
        return 1;
    }
    std::vector<double> fresh, signedIn;
    for (int i = 0; i < runs; ++i) {
        test::TestEnv env; // an empty support directory each time
        fresh.push_back(launchToFirstFrame(buildDir, server.url, env.root()));
    }
    test::TestEnv env;
    {
        fakes::AppProcess app;
        if (!app.start(buildDir, server.url, env.root()) || !app.signIn(server.phone, server.password)) {
            std::fprintf(stderr, "client did not sign in\n");
            return 1;
        }
    }
    for (int i = 0; i < runs; ++i)
        signedIn.push_back(launchToFirstFrame(buildDir, server.url, env.root()));
    std::printf("launch to first frame, median of %d: empty support directory %.0f ms, signed-in restart %.0f ms\n", runs,
                median(fresh), median(signedIn));
    std::printf("  empty:");
    for (double v : fresh)
        std::printf(" %.0f", v);
    std::printf("\n  signed-in:");
    for (double v : signedIn)
        std::printf(" %.0f", v);
    std::printf("\n");
    return 0;
}
