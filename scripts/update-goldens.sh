#!/usr/bin/env bash
# Records the golden fingerprints again from the current engine, after a change to the sound that
# is meant. Review the diff of tests/engine/golden/fingerprints before committing it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_and_configure
cmake --build "$BUILD_DIR" --target vorn_tests
VORN_UPDATE_GOLDENS=1 "$BUILD_DIR/tests/vorn_tests" --gtest_filter='Sounds/Golden.*'
git -C "$ROOT" diff --stat -- tests/engine/golden/fingerprints
