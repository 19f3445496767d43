#pragma once
// The real client signed in against the development server, with the fake core as its sidecar:
// what the benchmarks of the running client start from.
#include "app_harness.h"
#include "fake_core_control.h"
#include "support/test_env.h"
#include <QCoreApplication>
#include <cstdio>

namespace tavro::bench {

struct SignedInClient {
    test::TestEnv env;
    test::FakeCoreEnv core{env.root()};
    fakes::DevServerProcess server;
    fakes::AppProcess app;

    // False, with the reason on stderr, when a part did not come up. TAVRO_BENCH_CLIENT names a
    // wrapper that runs the client instead (under heaptrack or valgrind, for example).
    bool start() {
        const QString buildDir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
        if (!core.ok() || !fakes::addTrayIcons(core.assetsDir())) {
            std::fprintf(stderr, "fake core assets could not be prepared\n");
            return false;
        }
        if (!server.start(buildDir, {QStringLiteral("--exit-ip"), QStringLiteral("45.77.10.20")})) {
            std::fprintf(stderr, "development server did not start\n");
            return false;
        }
        if (const QString wrapper = qEnvironmentVariable("TAVRO_BENCH_CLIENT"); !wrapper.isEmpty())
            app.setExecutable(wrapper);
        if (!app.start(buildDir, server.url, env.root()) || !app.signIn(server.phone, server.password)) {
            std::fprintf(stderr, "client did not start or sign in\n");
            return false;
        }
        return true;
    }
};

} // namespace tavro::bench
