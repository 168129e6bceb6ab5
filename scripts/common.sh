# Shared by the build and test scripts: installs what is missing, then configures build/ once.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${VORN_BUILD_DIR:-$ROOT/build}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
# Paths inside the checkout reach ccache relative to it, so any clone shares the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
# The one thing built with debug information is JUCE's juceaide, which every tree builds while it
# is configured; ccache would key it on the tree's folder and build it again for each tree (about
# 80 s each on a cold cache). Its debug information is never read.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

setup_and_configure() {
    mkdir -p "$BUILD_DIR"
    bash "$ROOT/scripts/setup-deps.sh" | tee "$BUILD_DIR/setup-deps.log"
    export JUCE_DIR; JUCE_DIR=$(sed -n 's/^JUCE_DIR=//p' "$BUILD_DIR/setup-deps.log")
    bash "$ROOT/scripts/fetch-fonts.sh"
    configure_tree "$BUILD_DIR"
}

# configure_tree DIR [CMAKE ARGS...]: a Release tree with ccache, on the JUCE tree found above.
configure_tree() {
    local dir=$1
    shift
    mkdir -p "$dir"
    echo "==> configure $dir $*"
    cmake -S "$ROOT" -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DJUCE_DIR="$JUCE_DIR" "$@" > "$dir/configure.log" 2>&1 \
        || { cat "$dir/configure.log" >&2; echo "configure failed" >&2; exit 1; }
}
