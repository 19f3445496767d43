// A working week in minutes: the running client with the fake core as its sidecar goes through N
// connect/disconnect cycles from the power button, then M rounds of every pushed page and dialog
// opened and closed. It reports resident memory after the first cycle and round (the baseline) and
// at the end, and CPU time per cycle and per round. Growth beyond noise is a fault to find.
//
//   build/bench/bench_soak [cycles, default 500] [rounds, default 200]
//   TAVRO_BENCH_CLIENT=wrapper.sh …      the wrapper runs the client, e.g. under heaptrack
//
// Needs root or CAP_NET_ADMIN (the core's start checks it, as on Windows).
#include "automation_client.h"
#include "support/object_names.h"
#include "signed_in_client.h"
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

using namespace tavro;
using fakes::AutomationClient;

namespace {
void settle(int ms) { AutomationClient::waitUntil([] { return false; }, ms, 50); }
// Each sample waits past the client's quiet period, after which it hands freed memory back.
constexpr int kQuiet = 3000;

bool cycle(fakes::AppProcess &app) {
    return app.client().click(names::conn::power) && app.waitStatus(QStringLiteral("connected"), 60000) &&
           app.client().click(names::conn::power) && app.waitStatus(QStringLiteral("disconnected"), 30000);
}

// Every page and dialog a customer pushes from the four tabs, each opened and closed with Escape.
bool round(AutomationClient &c) {
    const auto shown = [&](const QString &name) { return AutomationClient::waitUntil([&] { return c.visible(name); }, 10000, 20); };
    const auto gone = [&](const QString &name) { return AutomationClient::waitUntil([&] { return !c.visible(name); }, 10000, 20); };
    static const QList<QPair<QString, QStringList>> tabs{
        {QStringLiteral("connection"), {names::conn::bell, names::notif::page, names::conn::diagnose, names::diag::page}},
        {QStringLiteral("account"),
         {names::account::topup, names::topup::dialog, names::account::securityLog, names::seclog::page, names::account::seats, names::devices::page}},
        {QStringLiteral("orders"), {names::orders::newOrder, names::neworder::page, names::orders::tile(0), names::order::page}},
        {QStringLiteral("kyc"), {}},
    };
    for (const auto &[tab, pages] : tabs) {
        if (!c.click(names::nav::tab(tab)) || !shown(names::nav::page(tab)))
            return false;
        for (qsizetype i = 0; i + 1 < pages.size(); i += 2) {
            // A tab refreshes when it is shown again: its opener may need a moment to be there.
            if (!shown(pages[i]) || !c.reveal(pages[i]) || !c.click(pages[i]) || !shown(pages[i + 1])) {
                std::fprintf(stderr, "%s did not open from %s (%s)\n", qPrintable(pages[i + 1]), qPrintable(pages[i]),
                             c.visible(pages[i]) ? "opener shown" : "no opener");
                return false;
            }
            settle(200);
            if (!c.key(QStringLiteral("Escape")) || !gone(pages[i + 1])) {
                std::fprintf(stderr, "%s did not close\n", qPrintable(pages[i + 1]));
                return false;
            }
        }
    }
    return c.click(names::nav::tab("connection")) && shown(names::conn::page);
}

void report(const char *phase, const fakes::ProcessSample &s, const fakes::ProcessSample &base, int count) {
    std::printf("%-26s rss=%.1f MiB (%+.1f: anonymous %+.1f, file pages %+.1f)  cpu=%.1f ms each over %d\n", phase,
                s.rssMb, s.rssMb - base.rssMb, s.rssAnonMb - base.rssAnonMb, s.rssFileMb - base.rssFileMb,
                count ? 1000.0 * (s.cpuSeconds - base.cpuSeconds) / count : 0.0, count);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // phases show as they happen, for a profiler attached from outside
    const int cycles = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    bench::SignedInClient world;
    if (!world.start())
        return 1;
    fakes::AppProcess &app = world.app;
    const qint64 pid = app.pid();
    if (!cycle(app) || !round(app.client())) {
        std::fprintf(stderr, "the first cycle or round did not complete (status %s); root or CAP_NET_ADMIN is needed\n",
                     qPrintable(app.status()));
        return 1;
    }
    settle(kQuiet);
    const fakes::ProcessSample first = fakes::sampleProcess(pid);
    report("after the first of each", first, first, 0);

    for (int i = 1; i <= cycles; ++i)
        if (!cycle(app)) {
            std::fprintf(stderr, "cycle %d did not complete (status %s)\n", i, qPrintable(app.status()));
            return 1;
        }
    settle(kQuiet);
    const fakes::ProcessSample afterCycles = fakes::sampleProcess(pid);
    report("connect/disconnect cycles", afterCycles, first, cycles);

    for (int i = 1; i <= rounds; ++i)
        if (!round(app.client())) {
            std::fprintf(stderr, "round %d did not complete\n", i);
            return 1;
        }
    settle(kQuiet);
    const fakes::ProcessSample afterRounds = fakes::sampleProcess(pid);
    report("page rounds", afterRounds, afterCycles, rounds);
    std::printf("growth after the first cycle and round: %+.1f MiB\n", afterRounds.rssMb - first.rssMb);
    return 0;
}
