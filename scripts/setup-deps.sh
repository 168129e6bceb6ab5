#!/usr/bin/env bash
# Installs everything Vorn Riser needs to build and test on Debian 12, and obtains the JUCE 8.0.6
# source tree from Debian 13's "juce" source package (Debian 12 only packages JUCE 7).
#
# Idempotent: each step is skipped when its result is already there, so a second run takes seconds.
# Needs root or sudo and Debian's package archive only. The archive address is read from the
# machine's own apt sources; none is written in this repository.
#
#   JUCE_DEPS_DIR=/path bash scripts/setup-deps.sh     (default: /opt/juce-deps)
#
# Prints JUCE_DIR=<path> as its last line.
set -euo pipefail

JUCE_VERSION=8.0.6
JUCE_ORIG=juce_${JUCE_VERSION}+ds.orig.tar.xz
JUCE_DSC_GLOB="juce_${JUCE_VERSION}+ds-*.dsc"
# sha256 of the orig tarball of juce 8.0.6+ds-2 as published in trixie
JUCE_ORIG_SHA256=4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef
DEPS_DIR=${JUCE_DEPS_DIR:-/opt/juce-deps}
JUCE_DIR=$DEPS_DIR/JUCE-$JUCE_VERSION
APT_DIR=$DEPS_DIR/apt-trixie
SRC_SUITE=trixie

SUDO=""; [[ $EUID -ne 0 ]] && SUDO=sudo

PKGS=(
  # compilers and build tools
  build-essential dpkg-dev patch cmake pkg-config ninja-build ccache xz-utils ca-certificates
  # JUCE on Linux
  libasound2-dev libjack-jackd2-dev ladspa-sdk libcurl4-openssl-dev
  libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
  libgl-dev libglu1-mesa-dev mesa-common-dev
  zlib1g-dev libpng-dev libjpeg-dev
  # the web view: JUCE dlopens the unversioned WebKitGTK names that only the -dev package ships
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # the renderer's loudness meter (ITU-R BS.1770 / EBU R128)
  libebur128-dev
  # tests and benchmarks
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick lilv-utils lv2-dev liblilv-dev chromium
  # the page's fonts, cut down to the characters it draws (pyftsubset)
  fonttools
  # the renderer's test that runs the parts of a batch (--shard) side by side
  parallel
  # a third-party LV2 host with a GTK window, and the JACK server it plays through; a window
  # manager, which the host checks need to see the focus as a desktop moves it
  jalv jackd2 openbox
)
# page tests need node and npm; use the machine's own when it has them
command -v node >/dev/null && command -v npm >/dev/null || PKGS+=(nodejs npm)

STEP="start"
trap 'echo "setup-deps: FAILED in step \"$STEP\" (see the messages above)" >&2' ERR

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
secs() { local d=$(( $(now_ms) - $1 )); printf '%d.%d' $((d / 1000)) $(((d % 1000) / 100)); }
T0=$(now_ms)
step() { STEP=$1; echo "==> $1"; }

# ---------------------------------------------------------------- 1. system packages
step "system packages"
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "all ${#PKGS[@]} packages already installed"
fi

# ---------------------------------------------------------------- 2. JUCE source tree
# Our own fixes to JUCE, one file each with its reason, listed in the README. The tree
# records which series it carries; a tree from an earlier setup, unpatched or with another series,
# is unpacked again and patched.
PATCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/juce-patches
PATCH_STAMP=$JUCE_DIR/.vorn-patches
patch_series() { (cd "$PATCH_DIR" && sha256sum *.patch); }
if [[ -f $JUCE_DIR/CMakeLists.txt && -d $JUCE_DIR/modules/juce_gui_extra ]] \
   && [[ -f $PATCH_STAMP ]] && [[ $(cat "$PATCH_STAMP") == "$(patch_series)" ]]; then
  echo "==> JUCE $JUCE_VERSION with our patches already at $JUCE_DIR"
else
  step "find the Debian archive in /etc/apt"
  $SUDO mkdir -p "$DEPS_DIR"; $SUDO chown "$(id -u):$(id -g)" "$DEPS_DIR"
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  mirror=""
  if [[ -r /etc/apt/sources.list.d/debian.sources ]]; then
    # deb822 format: the first URI of a stanza whose Suites hold exactly the release codename
    mirror=$(awk -v cn="$codename" '
      function flush() { if (!found && uri != "" && suites ~ ("(^| )" cn "( |$)")) { print uri; found=1 } uri=""; suites="" }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      tolower($1) == "uris:"   { uri=$2 }
      tolower($1) == "suites:" { $1=""; suites=$0; sub(/^ +/, "", suites) }
      END { flush() }' /etc/apt/sources.list.d/debian.sources)
  fi
  if [[ -z $mirror ]]; then
    # one-line format: "deb [options] URI codename components..."
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | sed -E 's/\[[^]]*\]//' \
      | awk -v cn="$codename" '$1 ~ /^deb(-src)?$/ && $3 == cn { print $2; exit }')
  fi
  if [[ -z $mirror ]]; then echo "no Debian archive URI for $codename in /etc/apt" >&2; false; fi
  mirror=${mirror%/}

  # A private apt configuration: the system's sources, lists and caches stay untouched.
  APT_OPTS=(
    -o Dir::Etc::sourcelist="$APT_DIR/sources.list"
    -o Dir::Etc::sourceparts=/nonexistent
    -o Dir::State::Lists="$APT_DIR/lists"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root
  )
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/src"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $SRC_SUITE main" > "$APT_DIR/sources.list"

  step "private apt source lists for $SRC_SUITE"
  if ! compgen -G "$APT_DIR/lists/*_${SRC_SUITE}_main_source_Sources*" >/dev/null; then
    $SUDO apt-get "${APT_OPTS[@]}" update -q
  fi

  step "download the juce source package"
  if ! [[ -f $APT_DIR/src/$JUCE_ORIG ]] || ! compgen -G "$APT_DIR/src/$JUCE_DSC_GLOB" >/dev/null; then
    # stale lists (a newer Debian revision on the mirror) get one refresh
    (cd "$APT_DIR/src" && $SUDO apt-get "${APT_OPTS[@]}" source --download-only juce) \
      || { $SUDO apt-get "${APT_OPTS[@]}" update -q \
           && (cd "$APT_DIR/src" && $SUDO apt-get "${APT_OPTS[@]}" source --download-only juce); }
    if ! [[ -f $APT_DIR/src/$JUCE_ORIG ]]; then
      echo "expected $JUCE_ORIG; $SRC_SUITE now has: $(ls "$APT_DIR/src")" >&2; false
    fi
  fi

  step "verify the checksum of $JUCE_ORIG"
  echo "$JUCE_ORIG_SHA256  $APT_DIR/src/$JUCE_ORIG" | sha256sum -c -

  step "unpack with Debian's patches (dpkg-source -x)"
  # The +ds tarball lacks JUCE's bundled zlib/png/jpeg/flac/ogg; Debian's patches make JUCE use the
  # system libraries instead, so it must be unpacked by dpkg-source, not tar.
  JUCE_DSC=$(cd "$APT_DIR/src" && ls $JUCE_DSC_GLOB | sort -V | tail -n1)
  rm -rf "$JUCE_DIR.tmp"
  dpkg-source --no-check -x "$APT_DIR/src/$JUCE_DSC" "$JUCE_DIR.tmp" >/dev/null
  grep -q "project(JUCE VERSION $JUCE_VERSION" "$JUCE_DIR.tmp/CMakeLists.txt"

  step "apply our patches to JUCE"
  for p in "$PATCH_DIR"/*.patch; do
    echo "  $(basename "$p")"
    patch -p1 --forward --quiet -d "$JUCE_DIR.tmp" < "$p"
  done
  patch_series > "$JUCE_DIR.tmp/.vorn-patches"
  rm -rf "$JUCE_DIR"; mv "$JUCE_DIR.tmp" "$JUCE_DIR"
fi

echo "setup-deps: done in $(secs "$T0") s"
echo "JUCE_DIR=$JUCE_DIR"
