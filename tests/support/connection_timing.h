#pragma once
// The connection service's delays shrunk for tests against real processes: a probe series, a
// reconnect or a heal plays out in a second or two, with time-outs still workable on a busy machine.
#include "service/tunnel/connection_service.h"

namespace tavro::test {

inline ConnectionService::Timing scaledConnectionTiming() {
    using namespace std::chrono_literals;
    ConnectionService::Timing t;
    t.probeDelays = {30ms, 50ms, 80ms, 100ms, 150ms, 200ms, 200ms, 200ms};
    t.reconnectPauses = {50ms, 100ms, 200ms, 400ms, 800ms};
    t.healthInterval = 500ms;
    t.trafficInterval = 150ms;
    t.concurrentProbeTimeout = 800ms;
    t.sequentialProbeTimeout = 1000ms;
    t.shutdownStartWait = 10000ms;
    t.shutdownGrace = 2000ms;
    t.pathSettle = 200ms;
    return t;
}

} // namespace tavro::test
