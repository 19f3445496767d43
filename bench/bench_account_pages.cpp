// The running client's resident memory and CPU time after opening and closing the account tab, the
// devices screen and the security log once, and again after N more rounds: what the screens leave
// behind should not grow beyond noise. The development server is the backend; no core is needed.
//
//   build/bench/bench_account_pages [rounds, default 50]
#include "app_harness.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

using namespace tavro;
using fakes::AutomationClient;

namespace {
void settle(int ms) { AutomationClient::waitUntil([] { return false; }, ms, 50); }

// One round: account tab in and out, devices screen in and out, security log in and out.
bool round(AutomationClient &c) {
    auto shown = [&](const QString &name) { return AutomationClient::waitUntil([&] { return c.visible(name); }, 10000, 20); };
    auto gone = [&](const QString &name) { return AutomationClient::waitUntil([&] { return !c.visible(name); }, 10000, 20); };
    bool ok = c.click(names::nav::tab("account")) && shown(names::account::seats);
    ok = ok && c.reveal(names::account::seats) && c.click(names::account::seats) && shown(names::devices::header);
    ok = ok && c.click(names::devices::barBack) && gone(names::devices::page);
    ok = ok && c.reveal(names::account::securityLog) && c.click(names::account::securityLog) &&
         shown(names::seclog::event(0));
    ok = ok && c.click(names::seclog::barBack) && gone(names::seclog::page);
    ok = ok && c.click(names::nav::tab("connection")) && shown(names::conn::power);
    return ok;
}

void report(const char *phase, const fakes::ProcessSample &s, const fakes::ProcessSample &base) {
    std::printf("%-28s rss=%.1f MiB (%+.1f) cpu=%.2f s (%+.2f)\n", phase, s.rssMb, s.rssMb - base.rssMb, s.cpuSeconds,
                s.cpuSeconds - base.cpuSeconds);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const QString buildDir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    test::TestEnv env;
    fakes::DevServerProcess server;
    if (!server.start(buildDir)) {
        std::fprintf(stderr, "development server did not start\n");
        return 1;
    }
    fakes::AppProcess app;
    if (!app.start(buildDir, server.url, env.root()) || !app.signIn(server.phone, server.password)) {
        std::fprintf(stderr, "client did not start or sign in\n");
        return 1;
    }
    AutomationClient &c = app.client();
    const qint64 pid = app.pid();
    settle(2000);
    const fakes::ProcessSample signedIn = fakes::sampleProcess(pid);
    report("signed in", signedIn, signedIn);
    if (!round(c)) {
        std::fprintf(stderr, "the first round did not complete\n");
        return 1;
    }
    settle(2000);
    const fakes::ProcessSample once = fakes::sampleProcess(pid);
    report("after one round", once, signedIn);
    for (int i = 0; i < rounds; ++i)
        if (!round(c)) {
            std::fprintf(stderr, "round %d did not complete\n", i + 2);
            return 1;
        }
    settle(2000);
    const fakes::ProcessSample many = fakes::sampleProcess(pid);
    std::printf("after %d more rounds:\n", rounds);
    report("  against one round", many, once);
    std::printf("cpu per round: %.3f s\n", (many.cpuSeconds - once.cpuSeconds) / rounds);
    return 0;
}
