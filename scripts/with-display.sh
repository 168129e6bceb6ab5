#!/usr/bin/env bash
# Runs a command with a display: the one there is, or a private virtual one (Xvfb) when there is
# none. The LV2 build step creates the editor, whose web view needs a display even when headless.
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    exec "$@"
fi
if ! command -v xvfb-run >/dev/null; then
    echo "with-display: no display and no xvfb-run (install xvfb, see scripts/setup-deps.sh)" >&2
    exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
