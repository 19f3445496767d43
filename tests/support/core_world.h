#pragma once
// The world of a test that brings the line up end to end: a support directory, the fake core as the
// client's sidecar asset (with the tray icons), and the development server handing out an exit.
// The client itself is started by the test (some start it more than once).
#include "app_harness.h"
#include "fake_core_control.h"
#include "support/test_env.h"

namespace tavro::test {

struct CoreWorld {
    TestEnv env;
    FakeCoreEnv core{env.root()};
    fakes::DevServerProcess server;

    // True once the core's assets are in place and the server answers; `serverArgs` follow the
    // exit address.
    bool start(const QString &buildDir, const QString &exitIp, const QStringList &serverArgs = {}) {
        return core.ok() && fakes::addTrayIcons(core.assetsDir()) &&
               server.start(buildDir, QStringList{QStringLiteral("--exit-ip"), exitIp} + serverArgs);
    }
};

} // namespace tavro::test
