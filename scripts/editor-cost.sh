#!/usr/bin/env bash
# Measures what an open editor costs in a real host under a virtual display: the time from launch
# to the first drawn page, then the CPU (percent of one core) and memory of the host, of the web
# view helper and of WebKit's processes, idle and while a build plays ("Escuchar", jalv only: the
# Standalone here has no audio device).
#
#   bash scripts/editor-cost.sh [standalone|jalv] [SECONDS]      (build first: scripts/build.sh)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -z ${DISPLAY:-} ]]; then exec "$ROOT/scripts/with-display.sh" bash "$0" "$@"; fi

source "$ROOT/tests/editor/host-tools.sh"
kind=${1:-jalv}
span=${2:-20}
out=$ROOT/build/VornRiser_artefacts/Release
work=$(mktemp -d /tmp/vorn-editor-cost-XXXXXX)
export HOME=$work/home TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
jackd_pid=""
trap '[[ -n $jackd_pid ]] && kill $jackd_pid 2>/dev/null; pkill -KILL -f "$work" 2>/dev/null; kill -KILL $host_pid 2>/dev/null; rm -rf "$work"' EXIT

if [[ $kind == jalv ]]; then
    export LV2_PATH=$out/LV2:/usr/lib/lv2 JACK_DEFAULT_SERVER=vorn-cost-$$
    jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    jackd_pid=$!
    sleep 2
    jalv.gtk3 urn:vornfeld:vorn-riser > "$work/host.log" 2>&1 &
else
    "$out/Standalone/Vorn Riser" > "$work/host.log" 2>&1 &
fi
host_pid=$!
started=$(date +%s%N)

ticks() { local sum=0 p; for p in "$@"; do [[ -r /proc/$p/stat ]] && sum=$((sum + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done; echo $sum; }
rss_mb() { local sum=0 p; for p in "$@"; do [[ -r /proc/$p/status ]] && sum=$((sum + $(awk '/VmRSS/ {print $2}' "/proc/$p/status"))); done; echo $((sum / 1024)); }

window=""
while [[ -z $window ]]; do
    window=$(xdotool search --onlyvisible --pid "$host_pid" 2>/dev/null | tail -n1 || true)
    sleep 0.2
done
while :; do
    import -window "$window" "$work/page.png" 2>/dev/null || true
    page_drawn "$work/page.png" && break
    sleep 0.2
done
echo "first drawn page: $(( ($(date +%s%N) - started) / 1000000 )) ms after launch"
sleep 5

measure() {
    local label=$1 helpers host0 help0 host1 help1 hz
    helpers=$(descendants "$host_pid")
    hz=$(getconf CLK_TCK)
    host0=$(ticks "$host_pid"); help0=$(ticks $helpers)
    sleep "$span"
    host1=$(ticks "$host_pid"); help1=$(ticks $helpers)
    awk -v l="$label" -v a=$((host1 - host0)) -v b=$((help1 - help0)) -v hz="$hz" -v s="$span" \
        -v m1="$(rss_mb "$host_pid")" -v m2="$(rss_mb $helpers)" 'BEGIN {
        printf "%-8s host %5.1f %%  helper+WebKit %5.1f %% of one core over %d s;  memory: host %d MB, helper+WebKit %d MB\n",
               l, a * 100 / (hz * s), b * 100 / (hz * s), s, m1, m2 }'
}
measure idle

if [[ $kind == jalv ]]; then
    # "Escuchar" sits just left of "Exportar WAV".
    read -r bx by bw bh < <(find_export_button "$work/page.png")
    xdotool mousemove --window "$window" $((bx - 40)) $((by + bh / 2)) click 1
    sleep 1
    import -window "$window" "$ROOT/build/editor-cost-playing.png" 2>/dev/null || true
    measure playing
fi
