#!/usr/bin/env bash
# Starts the app against the configured backend, or the built-in development backend when none is set.
set -euo pipefail
BUILD=$1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under Xvfb (:99)."
  Xvfb :99 -screen 0 1280x900x24 >/dev/null 2>&1 &
  export DISPLAY=:99
fi
exec "$BUILD/src/app/tavro-valdor"
