// Logger costs: what a caller pays for AppLogger::info with a typical record (JWT, UUID, IPv4),
// and how many records per second reach the disk.
//   ./run build && build/bench/bench_logger
#include "service/logging/app_logger.h"
#include "support/test_env.h"
#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace tavro;

namespace {
const QString kTag = QStringLiteral("conn");
const QString kMessage = QStringLiteral(
    "profile ok device=123e4567-e89b-12d3-a456-426614174000 exit=203.0.113.25 "
    "auth=Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U");

void BM_CallerCost(benchmark::State &state) {
    tavro::test::TestEnv env;
    auto &log = AppLogger::instance();
    int n = 0;
    for (auto _ : state) {
        log.info(kTag, kMessage);
        if (++n % 4096 == 0) { // keep the queue bounded; draining is not the caller's cost
            state.PauseTiming();
            log.flush();
            state.ResumeTiming();
        }
    }
    log.flush();
}
BENCHMARK(BM_CallerCost);

void BM_FormatAndRedactOnly(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(AppLogger::formatRecord(LogLevel::info, kTag, kMessage));
}
BENCHMARK(BM_FormatAndRedactOnly);

void BM_SustainedToDisk(benchmark::State &state) {
    tavro::test::TestEnv env;
    auto &log = AppLogger::instance();
    constexpr int kBatch = 5000;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            log.info(kTag, kMessage);
        log.flush(); // every record appended, flushed and closed
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_SustainedToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
