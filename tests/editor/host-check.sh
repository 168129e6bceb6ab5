#!/usr/bin/env bash
# Opens the editor in a real host under a virtual display with a window manager, as a user would,
# and checks what the user would see: the page is drawn, "Exportar WAV" with the default preset
# writes its file into the Music folder (a Spanish "Música", so the path carries an accent), a
# name typed into "Guardar como…" after one, two or three clicks in its field lands there (the
# preset file carries it), the window follows the page both ways when help is switched (with no
# GTK warning in jalv), on a 1366 x 768 screen the editor opens whole, a host killed with SIGKILL leaves no web view helper running, and
# launches leave no folders in the cache or data folders.
#
#   host-check.sh standalone PATH_TO_STANDALONE_BINARY
#   host-check.sh jalv PATH_TO_LV2_BUNDLE LV2_URI
#
# Needs xdotool, ImageMagick (import, convert), openbox, node with the page tests' packages (to
# measure where the page's controls are), and for jalv: jalv.gtk3 and jackd. Run it through
# run-with-display.sh. Everything lands in a temporary home folder that is removed at the end.
set -uo pipefail

kind=$1
if [[ $kind == jalv ]] && ! command -v jalv.gtk3 >/dev/null; then echo "skipped: jalv is not installed"; exit 77; fi
work=$(mktemp -d /tmp/vorn-host-check-XXXXXX)
export HOME=$work/home
mkdir -p "$HOME/.config" "$HOME/Música"
printf 'XDG_MUSIC_DIR="$HOME/Música"\n' > "$HOME/.config/user-dirs.dirs"
# The guide was seen once, so the help button switches help on and off.
mkdir -p "$HOME/Vornfeld"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="guideSeen" val="1"/>\n</PROPERTIES>\n' \
    > "$HOME/Vornfeld/Vorn Riser.settings"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
# The plug-in's web view helper is unpacked into the temporary folder: keep it in ours.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
shots=${VORN_SCREENSHOT_DIR:-$work}
mkdir -p "$shots"

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/host-tools.sh"
failures=0
fail() { echo "  FAILED: $*"; failures=$((failures + 1)); }
ok() { echo "  ok: $*"; }

jackd_pid=""
wm_pid=""
laptop_pid=""
cleanup() {
    [[ -n $jackd_pid ]] && kill "$jackd_pid" 2>/dev/null
    [[ -n $laptop_pid ]] && kill "$laptop_pid" 2>/dev/null
    [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
    pkill -KILL -f "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A window manager, as on a desktop: it focuses and raises a window at every click inside it,
# which is what takes the keys away from an embedded page.
if command -v openbox >/dev/null; then
    openbox > "$work/openbox.log" 2>&1 &
    wm_pid=$!
    sleep 1
else
    echo "  note: no window manager (openbox) here: the focus checks run without one"
fi

case $kind in
    standalone)
        binary=$2
        launch() { "$binary" > "$work/host.log" 2>&1 & host_pid=$!; }
        ;;
    jalv)
        bundle=$(realpath "$2")
        uri=$3
        export LV2_PATH=$(dirname "$bundle"):/usr/lib/lv2
        # A private JACK server with a dummy sound card, under a name no other server uses.
        export JACK_DEFAULT_SERVER=vorn-check-$$
        jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
        jackd_pid=$!
        sleep 2
        launch() { jalv.gtk3 "$uri" > "$work/host.log" 2>&1 & host_pid=$!; }
        ;;
    *)
        echo "usage: $0 standalone BINARY | jalv BUNDLE URI" >&2
        exit 2
        ;;
esac

# Waits for the host's window to appear and the page in it to be drawn; prints the window's id.
wait_for_page() {
    local deadline=$((SECONDS + 40)) window=""
    while ((SECONDS < deadline)); do
        window=$(xdotool search --onlyvisible --pid "$host_pid" 2>/dev/null | tail -n1)
        if [[ -n $window ]]; then
            import -window "$window" "$work/page.png" 2>/dev/null
            if page_drawn "$work/page.png"; then
                sleep 2 # the view settles its position late
                import -window "$window" "$work/page.png" 2>/dev/null
                echo "$window"
                return 0
            fi
        fi
        sleep 0.5
    done
    return 1
}

# The folders in the cache and data folders, but for those that the desktop's own libraries keep
# under a fixed name for every program (GTK's settings, GStreamer's registry, Mesa's shaders).
folders() {
    find "$HOME/.cache" "$HOME/.local/share" -mindepth 1 -maxdepth 1 -type d 2>/dev/null \
        | grep -Ev '/(dconf|gstreamer-1\.0|mesa_shader_cache|fontconfig)$' | sort
}

echo "- $kind: first launch"
folders > "$work/folders-before"
started=$SECONDS
launch
if window=$(wait_for_page); then
    ok "page drawn $((SECONDS - started)) s after launch"
    cp "$work/page.png" "$shots/$kind-page.png"
else
    fail "no drawn page within 40 s (see $work/host.log)"
    cat "$work/host.log"
    exit 1
fi

if button=$(find_export_button "$work/page.png"); then
    read -r bx by bw bh <<< "$button"
    wav="$HOME/Música/Vorn Riser/Vorn Riser - Subida Clásica - 120 BPM - 8 compases.wav"
    # The page may be drawn a moment before it has connected to the plug-in, when a click only
    # says that exporting works inside the plug-in: click again, as a user would.
    for attempt in 1 2 3; do
        xdotool mousemove --window "$window" $((bx + bw / 2)) $((by + bh / 2)) click 1
        deadline=$((SECONDS + 10))
        while [[ ! -s $wav ]] && ((SECONDS < deadline)); do sleep 0.5; done
        [[ -s $wav ]] && break
    done
    if [[ -s $wav ]] && [[ $(head -c 4 "$wav") == RIFF ]]; then
        ok "\"Exportar WAV\" wrote $(basename "$wav") ($(stat -c %s "$wav") bytes)"
    else
        fail "\"Exportar WAV\" wrote no file; the folder holds: $(ls -A "$HOME/Música/Vorn Riser" 2>/dev/null)"
    fi
    sleep 1
    import -window "$window" "$shots/$kind-exported.png" 2>/dev/null
else
    fail "no export button found in the window (screenshot: $shots/$kind-page.png)"
fi

echo "- $kind: typing reaches the page after any number of clicks"
# The page's top left corner on the screen: the web view's own window.
read -r page_x page_y < <(page_origin "$host_pid")
if ! boxes=$(node "$root/tests/editor/element-boxes.mjs" 2>"$work/boxes.log"); then
    fail "could not measure where the page's controls are: $(cat "$work/boxes.log")"
elif [[ -z $page_x ]]; then
    fail "no web view window found"
else
    at() { awk -v n="$1" -v x="$page_x" -v y="$page_y" '$1 == n { print x + $2, y + $3 }' <<< "$boxes"; }
    click_at() { xdotool mousemove $(at "$1") click 1; sleep "${2:-0.8}"; }
    presets="$HOME/Vornfeld/Vorn Riser/Presets"
    for clicks in 1 2 3; do
        name="Toma ácida $clicks"
        click_at preset
        click_at saveAs
        for ((c = 0; c < clicks; c++)); do click_at nameField 0.5; done
        focus=$(xdotool getwindowfocus -f 2>/dev/null)
        xdotool key --delay 80 ctrl+a
        xdotool type --delay 80 "$name"
        xdotool key Return
        deadline=$((SECONDS + 5))
        while [[ ! -f "$presets/$name.vrpreset" ]] && ((SECONDS < deadline)); do sleep 0.3; done
        if [[ -f "$presets/$name.vrpreset" ]] && grep -q '"type": "Vorn Riser preset"' "$presets/$name.vrpreset"; then
            ok "after $clicks click(s) in the name field: \"$name\" typed, saved as $name.vrpreset"
        else
            import -window root "$shots/$kind-typing-$clicks.png" 2>/dev/null
            fail "after $clicks click(s) in the name field, \"$name\" did not arrive (focus on window $focus; presets: $(ls -A "$presets" 2>/dev/null | tr '\n' ' '); screenshot $shots/$kind-typing-$clicks.png)"
        fi
        xdotool key Escape
        sleep 0.5
    done
fi

echo "- $kind: the window follows the page"
# The host's window less the page: its title bar and menus, the same whatever the page's height.
page_size() { local w; w=$(page_window "$host_pid"); [[ -n $w ]] && xwininfo -id "$w" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'; }
frame() {
    local w; w=$(page_window "$host_pid")
    [[ -n $w ]] && echo $(( $(top_level_height "$w") - $(page_size | awk '{ print $2 }') ))
}
if [[ -z $boxes ]]; then
    fail "no measurements of the page's controls"
else
    opening_frame=$(frame)
    for expected in "675 help off" "762 help on"; do
        read -r height what <<< "$expected"
        # where the page is now: a host centres a page smaller than its window
        read -r page_x page_y < <(page_origin "$host_pid")
        if [[ $what == "help off" ]]; then click_at help 1.5; else click_at helpOff 1.5; fi
        read -r width shown < <(page_size)
        if [[ $shown == "$height" && $width == 1000 && $(frame) == "$opening_frame" ]]; then
            ok "$what: the page is 1000 x $height and the host's window follows it, no empty band"
        else
            import -window root "$shots/$kind-$what.png" 2>/dev/null
            fail "$what: the page is $width x $shown (expected 1000 x $height); the host's window adds $(frame) px (at opening $opening_frame); screenshot $shots/$kind-$what.png"
        fi
    done
fi

# GTK hosts complain when the window asks for more than it first said it needed (a window that
# opened too small and then grew).
if grep -q 'reported min size' "$work/host.log"; then
    fail "the window grew after it opened: $(grep -m1 'reported min size' "$work/host.log")"
else
    ok "the window opened at the height the page asked for"
fi

if [[ $kind == jalv ]]; then
    echo "- jalv: a preset chosen in jalv's Presets menu reaches the page"
    # The menu bar sits just above the page: open its first menu ("File"), move to the next one
    # ("Presets") and take its first preset, below "Save Preset...", "Delete Current Preset..." and
    # a separator. The keys, not positions, so that no font decides where the items are.
    read -r page_x page_y < <(page_origin "$host_pid")
    xdotool mousemove $((page_x + 12)) $((page_y - 12)) click 1
    sleep 0.7
    xdotool key Right; sleep 0.4
    xdotool key Down Down Down; sleep 0.4
    import -window root "$shots/jalv-presets-menu.png" 2>/dev/null
    xdotool key Return
    sleep 1.5
    # The page names the sound it shows in its export's file name: the built-in preset's own name,
    # not the user preset shown before (saved from the same sound) nor "Personalizado".
    before=$(ls -A "$HOME/Música/Vorn Riser" 2>/dev/null)
    import -window "$window" "$work/page.png" 2>/dev/null
    if button=$(find_export_button "$work/page.png"); then
        read -r bx by bw bh <<< "$button"
        xdotool mousemove --window "$window" $((bx + bw / 2)) $((by + bh / 2)) click 1
        deadline=$((SECONDS + 10))
        new=""
        while [[ -z $new ]] && ((SECONDS < deadline)); do
            sleep 0.5
            new=$(comm -13 <(echo "$before") <(ls -A "$HOME/Música/Vorn Riser" 2>/dev/null) | head -n1)
        done
        chosen=$(sed -n 's/^Vorn Riser - \(.*\) - 120 BPM - [0-9]* compas.*\.wav$/\1/p' <<< "$new")
        if [[ -n $chosen ]] && grep -q "{ \"$chosen\", \"" "$root/Source/shell/Presets.cpp"; then
            ok "the page took the preset chosen in jalv: exported \"$new\""
        else
            import -window root "$shots/jalv-preset-chosen.png" 2>/dev/null
            fail "after choosing a preset in jalv's menu the export is \"$new\" (screenshots $shots/jalv-presets-menu.png, $shots/jalv-preset-chosen.png)"
        fi
    else
        fail "no export button found after choosing a preset"
    fi
fi

echo "- $kind: SIGKILL of the host"
helpers=$(descendants "$host_pid")
[[ -n $helpers ]] || fail "the host started no web view helper"
kill -KILL "$host_pid"
wait "$host_pid" 2>/dev/null
sleep 3
alive=""
for pid in $helpers; do
    kill -0 "$pid" 2>/dev/null && alive+=" $pid($(tr '\0' ' ' < "/proc/$pid/cmdline" | cut -c1-80))"
done
if [[ -z $alive ]]; then ok "no helper process alive 3 s later"; else fail "still alive 3 s later:$alive"; fi

echo "- $kind: second launch, with help off"
# Opened smaller, the window must grow with the page without the host's toolkit finding a minimum
# size above the natural one.
sed -i 's|</PROPERTIES>|  <VALUE name="help" val="0"/>\n</PROPERTIES>|' "$HOME/Vornfeld/Vorn Riser.settings"
launch
if wait_for_page > /dev/null; then
    ok "page drawn again"
    if [[ -n $boxes ]]; then
        read -r page_x page_y < <(page_origin "$host_pid")
        click_at helpOff 2
        read -r width shown < <(page_size)
        if [[ $shown == 762 ]] && ! grep -q 'reported min size' "$work/host.log"; then
            ok "help switched on: the page grows to 1000 x 762 and the host's toolkit has nothing to say"
        else
            fail "help switched on: the page is $width x $shown; $(grep -m1 'reported min size' "$work/host.log")"
        fi
    fi
else
    fail "no drawn page on the second launch"
fi
kill -TERM "$host_pid"
sleep 2
kill -KILL "$host_pid" 2>/dev/null
wait "$host_pid" 2>/dev/null
sleep 1

echo "- $kind: on a 1366 x 768 laptop screen"
# A second virtual screen of a common laptop's size, with its own window manager.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3> "$work/laptop-display" > "$work/laptop-xvfb.log" 2>&1 &
laptop_pid=$!
sleep 1
main_display=$DISPLAY
export DISPLAY=":$(cat "$work/laptop-display")"
openbox > "$work/laptop-openbox.log" 2>&1 &
laptop_wm=$!
sleep 1
launch
if wait_for_page > /dev/null; then
    read -r width height < <(page_size)
    top=$(top_level_window "$(page_window "$host_pid")")
    read -r top_y top_h < <(xwininfo -id "$top" | awk '/Absolute upper-left Y/ { y = $4 } /Height:/ { h = $2 } END { print y, h }')
    read -r _ page_top < <(page_origin "$host_pid")
    # whole on the screen, and the page inside the host's window, below its title bar
    if ((top_y >= 0 && top_y + top_h <= 768 && width < 1000 && height <= 762
         && page_top > top_y && page_top + height <= top_y + top_h)); then
        ok "the editor opens at $((width / 10)) %: the page is $width x $height, the host's window ${top_h} px high from y = $top_y"
    else
        import -window root "$shots/$kind-laptop.png" 2>/dev/null
        fail "the page is $width x $height from y = $page_top and the host's window runs from y = $top_y to $((top_y + top_h)) on a 768 px screen (screenshot $shots/$kind-laptop.png)"
    fi
else
    fail "no drawn page on the laptop screen"
fi
kill -TERM "$host_pid" 2>/dev/null
sleep 2
kill -KILL "$host_pid" 2>/dev/null
wait "$host_pid" 2>/dev/null
kill "$laptop_wm" "$laptop_pid" 2>/dev/null
export DISPLAY=$main_display

folders > "$work/folders-after"
new=$(comm -13 "$work/folders-before" "$work/folders-after")
if [[ -z $new ]]; then ok "no new folder in ~/.cache or ~/.local/share"; else fail "new folders: $new"; fi

if ((failures == 0)); then echo "$kind: all host checks passed"; else echo "$kind: host checks FAILED"; fi
exit $((failures == 0 ? 0 : 1))
