// The running client while connected: resident memory and CPU time of the real executable over a
// measurement window with traffic polling and health checks running, first with the window shown,
// then hidden to the tray; before measuring, it visits every tab and one pushed page, as a customer
// would. The fake core is the sidecar, the development server the backend.
//
//   build/bench/bench_client_connected [seconds per phase, default 60]
//   TAVRO_BENCH_CLIENT=wrapper.sh …      the wrapper runs the client, e.g. under heaptrack
//
// Needs root or CAP_NET_ADMIN (the core's start checks it, as on Windows).
#include "automation_client.h"
#include "support/object_names.h"
#include "signed_in_client.h"
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace tavro;

namespace {
using Sample = fakes::ProcessSample;
Sample sample(qint64 pid) { return fakes::sampleProcess(pid); }

void wait(int ms) {
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    while (t.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// One phase: RSS sampled every second (peak and last), CPU time used over the window.
void measure(const char *phase, qint64 pid, int seconds, fakes::AppProcess &app) {
    const Sample start = sample(pid);
    double peak = start.rssMb;
    for (int i = 0; i < seconds; ++i) {
        wait(1000);
        peak = std::max(peak, sample(pid).rssMb);
    }
    const Sample end = sample(pid);
    std::printf("%-22s status=%-10s rss_start=%.1f MiB rss_end=%.1f MiB rss_peak=%.1f MiB cpu=%.2f s over %d s (%.2f %%)\n",
                phase, qPrintable(app.status()), start.rssMb, end.rssMb, peak, end.cpuSeconds - start.cpuSeconds,
                seconds, 100.0 * (end.cpuSeconds - start.cpuSeconds) / seconds);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication qapp(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // phases show as they happen, for a profiler attached from outside
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    bench::SignedInClient world;
    if (!world.start())
        return 1;
    fakes::AppProcess &app = world.app;
    app.client().click(names::conn::power);
    if (!app.waitStatus(QStringLiteral("connected"), 60000)) {
        std::fprintf(stderr, "not connected (status %s); root or CAP_NET_ADMIN is needed\n", qPrintable(app.status()));
        return 1;
    }
    wait(3000); // first traffic figures, first health tick
    const qint64 pid = app.pid();
    std::printf("client pid %lld, connected; %d s per phase\n", pid, seconds);
    std::printf("%-22s rss=%.1f MiB\n", "connected", sample(pid).rssMb);
    // A customer's first minutes: every tab and one pushed page, then back on the connection tab.
    fakes::AutomationClient &c = app.client();
    for (const char *tab : {"account", "orders", "kyc", "connection"}) {
        c.click(names::nav::tab(QLatin1String(tab)));
        wait(1500);
    }
    c.click(names::conn::bell);
    wait(1500);
    c.key(QStringLiteral("Escape"));
    wait(1500);
    std::printf("%-22s rss=%.1f MiB%s\n", "after the tour", sample(pid).rssMb,
                c.visible(names::conn::page) ? "" : " (not back on the connection tab)");
    measure("window shown", pid, seconds, app);
    app.client().call({{"cmd", "close"}}); // closes to the tray
    wait(500);
    const bool hidden = !app.client().status().value(QStringLiteral("windowVisible")).toBool();
    measure(hidden ? "hidden to tray" : "close did not hide", pid, seconds, app);
    return 0;
}
