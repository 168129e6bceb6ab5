#!/usr/bin/env bash
# Builds the shared code, the plug-ins, the renderer, the native tests and the console host tests
# (everything but the benchmarks and the web view check) with the address and
# undefined-behaviour sanitizers, then with the thread sanitizer, each in its own tree, and runs
# them. Any finding fails the run. Called by scripts/test.sh after the plain tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -n ${JUCE_DIR:-} ]] || JUCE_DIR=$(bash "$ROOT/scripts/setup-deps.sh" | sed -n 's/^JUCE_DIR=//p')

SUPPRESSIONS=$ROOT/tests/sanitizers

# The plug-ins' build steps load them into JUCE's helpers, which the sanitizers watch too.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPPRESSIONS/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPPRESSIONS/tsan.supp"

for kind in address thread; do
    dir=$ROOT/build-$kind
    configure_tree "$dir" -DVORN_SANITIZE=$kind
    echo "==> build ($kind sanitizer)"
    # The LV2 build step opens the editor, whose web view (WebKitGTK's threads, not ours) the
    # thread sanitizer would report; findings count in the tests below, not in the build.
    TSAN_OPTIONS=report_bugs=0 cmake --build "$dir"
    echo "==> native tests ($kind sanitizer)"
    # The state fuzzing runs a million blocks where the address sanitizer watches every read.
    rounds=100000
    [[ $kind == address ]] && rounds=1000000
    VORN_FUZZ_ROUNDS=$rounds ctest --test-dir "$dir" --output-on-failure -j 2
done
