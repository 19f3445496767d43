#!/usr/bin/env bash
# Starts the development backend and the app together. The app talks to the development backend
# unless TAVRO_BACKEND_URL is already set; the demo accounts are printed first.
set -euo pipefail
BUILD=$1
shift
DEVSERVER="$BUILD/tools/devserver/tavro-devserver"
APP="$BUILD/src/app/tavro-valdor"

PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting under Xvfb (:99)."
    Xvfb :99 -screen 0 1280x900x24 >/dev/null 2>&1 &
    PIDS+=($!)
    export DISPLAY=:99
fi

# The proxy core: unless an assets directory is given, the fake core stands in for sing-box. Its
# simulated exit answers the exit-IP probes, so the probe settings point at it.
DEMO_EXIT_IP=${TAVRO_FAKE_EXIT_IP:-45.77.10.20}
if [ -z "${TAVRO_ASSETS_DIR:-}" ] && [ -x "$BUILD/demo_assets/sidecar/sing-box" ]; then
    export TAVRO_ASSETS_DIR="$BUILD/demo_assets"
    export TAVRO_FAKE_EXIT_IP=$DEMO_EXIT_IP
    export TAVRO_FAKE_EXIT_PORT=${TAVRO_FAKE_EXIT_PORT:-$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
    export TAVRO_PROBE_TRACE_URL="http://127.0.0.1:$TAVRO_FAKE_EXIT_PORT/cdn-cgi/trace"
    export TAVRO_PROBE_ECHO_URL="http://127.0.0.1:$TAVRO_FAKE_EXIT_PORT/?format=json"
    echo "Proxy core: the fake core (exit $DEMO_EXIT_IP, exit endpoints on port $TAVRO_FAKE_EXIT_PORT)"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Note: connecting needs administrator rights (root or CAP_NET_ADMIN), as with the real core."
    fi
fi

if [ -z "${TAVRO_BACKEND_URL:-}" ]; then
    LOG=$(mktemp -t tavro-devserver.XXXXXX)
    "$DEVSERVER" --port "${TAVRO_DEV_PORT:-0}" --exit-ip "$DEMO_EXIT_IP" >"$LOG" 2>&1 &
    PIDS+=($!)
    for _ in $(seq 1 100); do
        grep -q '^TAVRO_BACKEND_URL=' "$LOG" 2>/dev/null && grep -q ' / ' "$LOG" && break
        sleep 0.1
    done
    URL=$(sed -n 's/^TAVRO_BACKEND_URL=//p' "$LOG" | head -n1)
    if [ -z "$URL" ]; then
        echo "The development server did not start:" >&2
        cat "$LOG" >&2
        exit 1
    fi
    export TAVRO_BACKEND_URL=$URL
    # The diagnosis asks the development server's own endpoints, never the Internet.
    for key in TAVRO_CONNECTIVITY_URL TAVRO_STUN_SERVER_1 TAVRO_STUN_SERVER_2 TAVRO_DNS_TEST_HOST; do
        value=$(sed -n "s/^$key=//p" "$LOG" | head -n1)
        [ -n "$value" ] && [ -z "${!key:-}" ] && export "$key=$value"
    done
    echo "Development backend: $URL (request log: $LOG)"
    sed -n '/demo accounts/,$p' "$LOG" | grep -E 'demo accounts| / '
else
    echo "Backend: $TAVRO_BACKEND_URL"
fi

"$APP" "$@" &
APP_PID=$!
PIDS+=($APP_PID)
wait "$APP_PID"
