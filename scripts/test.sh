#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_and_configure

echo "==> build"
cmake --build "$BUILD_DIR"

echo "==> native tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j 2

bash "$ROOT/scripts/test-sanitizers.sh"

echo "==> page tests"
bash "$ROOT/tests/page/run.sh"
