#!/usr/bin/env bash
# Runs a test that needs a display; skips it (exit 77) where none can be started.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]] && ! command -v xvfb-run >/dev/null; then
    echo "skipped: no display, and xvfb-run is not installed to start one"
    exit 77
fi
exec "$(dirname "$0")/../../scripts/with-display.sh" "$@"
