#!/usr/bin/env bash
# Starts the app against the configured backend, or the built-in development backend when none is set.
set -euo pipefail
BUILD=$1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under Xvfb (:99)."
  Xvfb :99 -screen 0 1280x900x24 >/dev/null 2>&1 &
  export DISPLAY=:99
fi
DEVSERVER="$BUILD/tools/devserver/tavro-devserver"
if [ -z "${TAVRO_BACKEND_URL:-}" ] && [ -x "$DEVSERVER" ]; then
  # The development backend on a free loopback port; its first line names the URL.
  DEVLOG=$(mktemp)
  "$DEVSERVER" --port 0 >"$DEVLOG" 2>&1 &
  DEVPID=$!
  trap 'kill "$DEVPID" 2>/dev/null; rm -f "$DEVLOG"' EXIT
  for _ in $(seq 50); do
    TAVRO_BACKEND_URL=$(sed -n 's/^TAVRO_BACKEND_URL=//p' "$DEVLOG" | head -n1)
    [ -n "$TAVRO_BACKEND_URL" ] && break
    sleep 0.1
  done
  [ -n "$TAVRO_BACKEND_URL" ] || { echo "development backend did not start:"; cat "$DEVLOG"; exit 1; }
  export TAVRO_BACKEND_URL
  sed -n '1,6p' "$DEVLOG"
  "$BUILD/src/app/tavro-valdor"
  exit $?
fi
exec "$BUILD/src/app/tavro-valdor"
