#!/usr/bin/env bash
# Builds and runs the native tests with the address and undefined-behaviour sanitizers, then with
# the thread sanitizer, each in its own tree. Any finding fails the run. Called by scripts/test.sh
# after the plain tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[[ -n ${JUCE_DIR:-} ]] || JUCE_DIR=$(bash "$ROOT/scripts/setup-deps.sh" | sed -n 's/^JUCE_DIR=//p')

SUPPRESSIONS=$ROOT/tests/sanitizers

# The plug-ins' build steps load them into JUCE's helpers, which the sanitizers watch too.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPPRESSIONS/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPPRESSIONS/tsan.supp"

# run_in_two_shards TEST_PROGRAM [ARGS...]: half of its tests each on one of the two cores, at once
# (a test program under the thread sanitizer runs on one core). Each half's output is shown when
# it ends; either half failing fails the run.
run_in_two_shards() {
    local program=$1 shard pids=() status=0
    shift
    for shard in 0 1; do
        GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard "$program" --gtest_brief=1 "$@" \
            > "$program.shard-$shard.log" 2>&1 &
        pids+=($!)
    done
    for shard in 0 1; do
        wait "${pids[$shard]}" || status=1
        cat "$program.shard-$shard.log"
    done
    return $status
}

# The address run builds and runs everything above: our code, the plug-in formats in a console
# host and the renderer. The thread run checks what has threads of ours: the processor's atomics
# and locks (the native tests) and the renderer's pool (its tests); it builds only those two test
# programs and what they load, which keeps a first run on a cold cache short.
for kind in address thread; do
    dir=$ROOT/build-$kind
    configure_tree "$dir" -DVORN_SANITIZE=$kind
    echo "==> build ($kind sanitizer)"
    # The state fuzzing runs a million blocks where the address sanitizer watches every read.
    rounds=100000
    if [[ $kind == address ]]; then
        rounds=1000000
        # The LV2 build step opens the editor, whose web view (WebKitGTK's threads, not ours)
        # a sanitizer would report; findings count in the tests below, not in the build.
        cmake --build "$dir"
        echo "==> native tests ($kind sanitizer)"
        VORN_FUZZ_ROUNDS=$rounds ctest --test-dir "$dir" --output-on-failure -j 2
    else
        cmake --build "$dir" --target vorn_tests vorn_render_tests
        echo "==> native tests ($kind sanitizer)"
        # The spectral tests of the pitch layer and the presets' files run one engine on one thread
        # for minutes under this sanitizer; the plain and address runs keep them.
        VORN_FUZZ_ROUNDS=$rounds run_in_two_shards "$dir/tests/vorn_tests" \
            --gtest_filter='-Foldback.*:FmBell.*:CleanOutput.*'
        run_in_two_shards "$dir/tests/render/vorn_render_tests"
    fi
done
