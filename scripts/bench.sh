#!/usr/bin/env bash
# Builds and runs the benchmarks: the engine's real-time factors and their ratios to the floor, then
# the shipped VST3 and LV2 in a console host. Extra arguments go to Google Benchmark in both (for
# example --benchmark_filter=Default).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_and_configure
cmake --build "$BUILD_DIR" --target vorn_benchmarks vorn_host_benchmarks
"$BUILD_DIR/benchmarks/vorn_benchmarks" "$@"
"$BUILD_DIR/benchmarks/vorn_host_benchmarks" "$@"
