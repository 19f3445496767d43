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

if [ -z "${TAVRO_BACKEND_URL:-}" ]; then
    LOG=$(mktemp -t tavro-devserver.XXXXXX)
    "$DEVSERVER" --port "${TAVRO_DEV_PORT:-0}" >"$LOG" 2>&1 &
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
    echo "Development backend: $URL (request log: $LOG)"
    sed -n '/demo accounts/,$p' "$LOG" | grep -E 'demo accounts| / '
else
    echo "Backend: $TAVRO_BACKEND_URL"
fi

"$APP" "$@" &
APP_PID=$!
PIDS+=($APP_PID)
wait "$APP_PID"
