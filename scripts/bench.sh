#!/usr/bin/env bash
# Builds and runs the engine benchmarks: real-time factors and their ratios to the floor.
# Extra arguments go to Google Benchmark (for example --benchmark_filter=Default).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_and_configure
cmake --build "$BUILD_DIR" --target vorn_benchmarks
"$BUILD_DIR/benchmarks/vorn_benchmarks" "$@"
