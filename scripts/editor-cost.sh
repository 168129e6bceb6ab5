#!/usr/bin/env bash
# What the editor costs in real hosts under a virtual display. A benchmark, not a test: its figures
# depend on the machine and its load, so run it on a quiet machine and compare runs of one machine.
#
#   bash scripts/editor-cost.sh [ROUNDS]
#       Opening: the time from launch to the page's first drawn frame and to the complete page, in
#       the Standalone, in jalv and in a bare WebKitGTK window showing the same page (the floor),
#       ROUNDS runs each (default 7) taken in turn after one warm-up run each; medians, ranges and
#       the ratio to the floor. Then a console host opens the LV2 editor and reopens it five times:
#       how long its message thread was kept waiting, and when the page was drawn.
#   bash scripts/editor-cost.sh cpu [standalone|jalv] [SECONDS]
#       The CPU (percent of one core) and memory of the host, of the web view helper and of
#       WebKit's processes, idle and while a build plays ("Escuchar", jalv only: the Standalone
#       here has no audio device).
#
# Build first: scripts/build.sh, then cmake --build build (the watcher, the floor and the console
# host are built with the benchmarks). The home folder is build/editor-cost/home, kept from run to
# run as a user's is (a fresh one makes WebKit rebuild GStreamer's registry at every launch).
# To measure another build against this one, point VORN_PLUGINS at its VornRiser_artefacts/Release
# folder and VORN_PAGE at its page's folder (with its fonts).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -z ${DISPLAY:-} ]]; then exec "$ROOT/scripts/with-display.sh" bash "$0" "$@"; fi

source "$ROOT/tests/editor/host-tools.sh"
out=${VORN_PLUGINS:-$ROOT/build/VornRiser_artefacts/Release}
page=${VORN_PAGE:-$ROOT/ui}
bench=$ROOT/build/benchmarks
for tool in vorn_screen_watcher vorn_bare_web_view vorn_editor_open_bench; do
    [[ -x $bench/$tool ]] || { echo "editor-cost: $bench/$tool is missing: cmake --build build" >&2; exit 1; }
done

work=$ROOT/build/editor-cost
export HOME=$work/home TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
export LV2_PATH=$out/LV2:/usr/lib/lv2 JACK_DEFAULT_SERVER=vorn-cost-$$
jackd_pid=""
host_pid=""
trap '[[ -n $host_pid ]] && stop_host; [[ -n $jackd_pid ]] && kill $jackd_pid 2>/dev/null; true' EXIT

start_jackd() {
    jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    jackd_pid=$!
    sleep 2
}

# start_host CASE: launches the Standalone, jalv or the floor in the background.
start_host() {
    case $1 in
        standalone) "$out/Standalone/Vorn Riser" > "$work/host.log" 2>&1 & ;;
        jalv) jalv.gtk3 urn:vornfeld:vorn-riser > "$work/host.log" 2>&1 & ;;
        webkit) "$bench/vorn_bare_web_view" "$page" 1000 762 > "$work/host.log" 2>&1 & ;;
    esac
    host_pid=$!
}

# Ends the host with its web view helper and WebKit's processes, and waits until they are gone.
stop_host() {
    local pids
    pids="$host_pid $(descendants "$host_pid")"
    kill -KILL $pids 2>/dev/null || true
    while kill -0 $pids 2>/dev/null; do sleep 0.05; done
    host_pid=""
}

# open_once CASE: prints "FIRST_FRAME_MS COMPLETE_MS" of one launch. A launch that draws no page
# leaves its host's output and the screen in build/editor-cost/undrawn-CASE-N.{log,png}.
open_once() {
    local started times
    started=$(date +%s%N)
    start_host "$1"
    times=$("$bench/vorn_screen_watcher" --since "$started" --settle 1500 --timeout 20000)
    if [[ $times == none* ]]; then
        local kept=$work/undrawn-$1-$started
        cp "$work/host.log" "$kept.log"
        { ps -o pid,stat,etime,args --forest -g "$(ps -o sid= -p "$host_pid")"; xwininfo -root -tree; } > "$kept.state" 2>&1 || true
        import -window root "$kept.png" 2>/dev/null || true
        echo "editor-cost: no page drawn in $1; its output, processes, windows and screen: $kept.*" >&2
    fi
    stop_host
    sleep 1
    echo "$times"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# summary LABEL VALUES...: median and range.
summary() {
    local label=$1
    shift
    printf '%s\n' "$@" | sort -n | awk -v l="$label" -v m="$(median "$@")" '{ v[NR] = $1 } END {
        printf "%s median %5.0f ms  (%.0f-%.0f, %d runs)\n", l, m, v[1], v[NR], NR }'
}

opening_times() {
    local rounds=${1:-7} round kind times
    local -A first complete
    local cases=(webkit standalone jalv)
    start_jackd
    echo "==> warm-up: one launch of each (not counted)"
    for kind in "${cases[@]}"; do open_once "$kind" > /dev/null; done
    echo "==> $rounds launches of each, taken in turn"
    for ((round = 1; round <= rounds; ++round)); do
        for kind in "${cases[@]}"; do
            times=$(open_once "$kind")
            echo "  round $round $kind: first frame, complete page: $times ms"
            [[ $times == none* ]] && continue
            first[$kind]+="${times% *} "
            complete[$kind]+="${times#* } "
        done
    done

    echo
    local floor
    floor=$(median ${complete[webkit]})
    for kind in "${cases[@]}"; do
        [[ -n ${complete[$kind]:-} ]] || { echo "$kind: never drawn"; continue; }
        summary "$(printf '%-10s first frame  ' "$kind")" ${first[$kind]}
        summary "$(printf '%-10s complete page' "$kind")" ${complete[$kind]}
        awk -v k="$kind" -v c="$(median ${complete[$kind]})" -v f="$floor" \
            'BEGIN { printf "%-10s complete page / bare WebKitGTK floor: %.2fx\n", k, c / f }'
    done

    echo
    echo "==> a console host opens the LV2 editor, then reopens it five times"
    "$bench/vorn_editor_open_bench" lv2 6 "$out/LV2/Vorn Riser.lv2" | tee "$work/openings.txt"
    grep '^opening' "$work/openings.txt" |
        sed -E 's/^opening ([0-9]+): host blocked ([0-9]+) ms, drawn ([0-9a-z]+) ms, complete ([0-9a-z]+) ms.*/\1 \2 \4/' |
        awk '{ if ($1 == 1) first = $2; else if ($2 > blocked) blocked = $2; if ($1 > 1) reopened = reopened " " $3 }
        END { printf "host message thread blocked %d ms at the first opening, at most %d ms at the next ones; reopened page complete in%s ms\n", first, blocked, reopened }'
}

cpu_and_memory() {
    local kind=${1:-jalv} span=${2:-20} window
    [[ $kind == jalv ]] && start_jackd
    start_host "$kind"
    window=""
    while [[ -z $window ]]; do
        window=$(xdotool search --onlyvisible --pid "$host_pid" 2>/dev/null | tail -n1 || true)
        sleep 0.2
    done
    "$bench/vorn_screen_watcher" --settle 1500 --timeout 20000 > /dev/null
    import -window "$window" "$work/page.png" 2>/dev/null || true

    ticks() { local sum=0 p; for p in "$@"; do [[ -r /proc/$p/stat ]] && sum=$((sum + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done; echo $sum; }
    rss_mb() { local sum=0 p; for p in "$@"; do [[ -r /proc/$p/status ]] && sum=$((sum + $(awk '/VmRSS/ {print $2}' "/proc/$p/status"))); done; echo $((sum / 1024)); }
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
}

if [[ ${1:-} == cpu ]]; then
    shift
    cpu_and_memory "$@"
else
    opening_times "$@"
fi
