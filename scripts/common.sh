# Shared by the build and test scripts: installs what is missing, then configures build/ once.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${VORN_BUILD_DIR:-$ROOT/build}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

setup_and_configure() {
    local juce_dir
    mkdir -p "$BUILD_DIR"
    bash "$ROOT/scripts/setup-deps.sh" | tee "$BUILD_DIR/setup-deps.log"
    juce_dir=$(sed -n 's/^JUCE_DIR=//p' "$BUILD_DIR/setup-deps.log")
    bash "$ROOT/scripts/fetch-fonts.sh"
    echo "==> configure $BUILD_DIR"
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DJUCE_DIR="$juce_dir" > "$BUILD_DIR/configure.log" 2>&1 \
        || { cat "$BUILD_DIR/configure.log" >&2; echo "configure failed" >&2; exit 1; }
}
