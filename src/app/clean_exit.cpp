#include "app/clean_exit.h"
#include "service/async.h"
#include "service/logging/app_logger.h"
#include "service/logging/crash_reporter.h"
#include "service/tunnel/connection_service.h"
#include "state/app_state.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tavro {
namespace {
// Whatever the shutdown meets, the process ends this long after the request.
constexpr int kExitBoundMs = 8000;
bool g_ending = false;

void flushLogs() {
    AppLogger::instance().flush();
    CrashReporter::instance().flush();
}

void finish() {
    static bool finished = false;
    if (finished)
        return;
    finished = true;
    AppLogger::instance().info(QStringLiteral("app"), QStringLiteral("app exit"));
    // Also when the bound cut the shutdown short: no core reads the run configuration any more
    // (it dies with the process), and its keys do not stay on disk.
    SingboxRunner::removeStaleRunConfig();
    flushLogs();
    QCoreApplication::exit(0);
}

QCoro::Task<> endCleanly(QString why) {
    if (g_ending)
        co_return;
    g_ending = true;
    AppLogger::instance().info(QStringLiteral("app"), QStringLiteral("exit requested (") + why + QLatin1Char(')'));
    QTimer::singleShot(kExitBoundMs, QCoreApplication::instance(), [] { finish(); });
    co_await shutdownForExit();
    finish();
}

#ifdef Q_OS_UNIX
// The handler only writes a byte; the event loop does the work.
int g_signalPipe[2] = {-1, -1};
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

void installSignalHandlers(QGuiApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    for (const int fd : g_signalPipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC); // the core and the updater do not inherit them
    ::fcntl(g_signalPipe[1], F_SETFL, ::fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c = 0;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        detached(endCleanly(QStringLiteral("signal")));
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}
#endif
} // namespace

QCoro::Task<> shutdownForExit() {
    if (AppState *state = AppState::current()) {
        if (ConnectionService *service = state->connectionServiceIfCreated()) {
            try {
                co_await service->shutdown();
            } catch (...) {
            }
        }
    }
    flushLogs();
}

void installCleanExit(QGuiApplication &app) {
#ifdef Q_OS_UNIX
    installSignalHandlers(app);
#endif
    // The session manager waits for this handler and may end the process right after it, so the
    // shutdown runs to its end here, in a local event loop.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager &) {
        if (g_ending)
            return;
        g_ending = true;
        AppLogger::instance().info(QStringLiteral("app"), QStringLiteral("exit requested (session end)"));
        QCoro::waitFor(shutdownForExit());
        finish();
    }, Qt::DirectConnection);
}

} // namespace tavro
