#!/usr/bin/env bash
# Builds and runs the renderer's batch benchmark: 360 files (30 presets x 12 keys, 128 BPM, 8 bars)
# on one thread and on two, written to a temporary folder. Takes a few minutes.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_and_configure
cmake --build "$BUILD_DIR" --target vorn_render_benchmarks
"$BUILD_DIR/benchmarks/vorn_render_benchmarks" "$@"
