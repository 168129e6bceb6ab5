#!/usr/bin/env bash
# Builds locked to the song, checked in a real host: Ardour 7.3, driven headless by its Lua tool
# (ardour7-lua) through a JACK server, with sessions this script writes, as a user's export
# renders them. A manual check like scripts/editor-cost.sh, not part of scripts/test.sh or CI:
# it needs Ardour, takes a few minutes and Ardour 7.3 itself crashes now and then.
#
#   bash tests/host/ardour-check.sh [BUILD_DIR]
#
# BUILD_DIR (or VORN_BUILD_DIR; default build/) holds the bundles already built; nothing is built
# here. Installs ardour, jackd2 and python3 with apt when they are missing (root or sudo).
# Everything runs in a temporary home folder, removed at the end (VORN_KEEP=1 keeps it and says
# where). Each session: 48 kHz, 128 BPM, one MIDI track with Vorn Riser (LV2, and the VST3 once
# Ardour's VST3 scanner has indexed it) set to 2 bars, no reverb, "Corte seco", a note at bar 2.
#   a. the whole song exported from the start (which also teaches the plug-in the build): the
#      build starts on its note and ends on the bar line 2 bars later;
#   b. exports that start inside the build, in the same Ardour and in a new one that loads the
#      saved project: the same samples as the whole export at the same song positions after
#      the 3 ms fade-in;
#   c. a loop over the build's last bar, recorded while it goes round: every pass the same;
#   d. a tempo change inside the build (128 to 140 BPM at beat 8): the drop on Ardour's bar line;
#   e. 3/4: the drop 2 bars of 3 beats after the note;
#   f. two notes of one sound: the two builds alike;
#   g. (LV2) the saved project with the plug-in's state nested 100,000 levels deep loads, and the
#      plug-in, at its defaults, still plays the build from its note.
# Each check prints PASS or FAIL with its figures; the exit status is the number of failures.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
lua=$here/ardour-check
build=${1:-${VORN_BUILD_DIR:-$root/build}}
artefacts=$build/VornRiser_artefacts/Release
lv2_bundle="$artefacts/LV2/Vorn Riser.lv2"
vst3_bundle="$artefacts/VST3/Vorn Riser.vst3"
[[ -d $lv2_bundle ]] || { echo "ardour-check: no LV2 bundle in $artefacts (build first: scripts/build.sh)" >&2; exit 1; }

# ---------------------------------------------------------------- packages
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO=sudo
missing=()
for p in ardour jackd2 python3; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    $SUDO apt-get update -q
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" || exit 1
fi

# ---------------------------------------------------------------- a private home
work=$(mktemp -d /tmp/vorn-ardour-check-XXXXXX)
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
# The plug-in's web view helper is unpacked into the temporary folder: keep it in ours.
export TMPDIR=$work/tmp
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$TMPDIR" "$HOME/.lv2" "$HOME/.vst3"
# -p: Ardour takes a VST3 scanner's cache file older than the module (to the second) for stale.
cp -rp "$lv2_bundle" "$HOME/.lv2/"
[[ -d $vst3_bundle ]] && cp -rp "$vst3_bundle" "$HOME/.vst3/"
# JUCE opens ":0.0" when DISPLAY is empty: a virtual display some other program runs there would
# take Ardour down with it when it ends (an X I/O error). Headless means a display nobody runs.
for n in $(seq 90 199); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || ss -xl 2>/dev/null | grep -q "X11-unix/X$n " || break
done
export DISPLAY=:$n
# A JACK server of our own, under a name no other server uses.
export JACK_DEFAULT_SERVER=vorn-ardour-check-$$

jackd_pid=""
ardour_pid=""
stop_jackd() {
    [[ -n $jackd_pid ]] || return 0
    kill "$jackd_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$jackd_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$jackd_pid" 2>/dev/null
    wait "$jackd_pid" 2>/dev/null
    jackd_pid=""
}
cleanup() {
    [[ -n $ardour_pid ]] && kill -KILL "$ardour_pid" 2>/dev/null
    stop_jackd
    if [[ ${VORN_KEEP:-0} == 1 ]]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A new server for every Ardour run: an Ardour that crashed while exporting leaves its server
# freewheeling, and the next export there never ends.
# -t: a client may take up to 5 s over a cycle before the server drops it (the machine may be busy).
start_jackd() {
    stop_jackd
    jackd --no-realtime -t 5000 -d dummy -r 48000 -p 1024 > "$1" 2>&1 &
    jackd_pid=$!
    for _ in $(seq 50); do
        jack_lsp > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "ardour-check: the JACK server did not start (see $1)" >&2
    return 1
}

# Runs one of our Lua scripts in ardour7-lua until its output is complete: the line MARKER.
# Ardour 7.3 sometimes crashes (at exit, and now and then between two exports): a run that
# crashed or lost its JACK server before MARKER is run again, up to 4 times; a crash after it is
# only counted. With fresh_dir set, that folder is removed before each attempt.
#   [fresh_dir=DIR] run_ardour LOG MARKER SCRIPT ARGS...
crashes=0
run_ardour() {
    local log=$1 marker=$2 script=$3 attempt rc
    shift 3
    for attempt in 1 2 3 4; do
        [[ -n ${fresh_dir:-} ]] && rm -rf "$fresh_dir"
        start_jackd "$log.jackd" || return 1
        # stdbuf: Ardour's lines reach the log even when it crashes right after them
        stdbuf -oL -eL ardour7-lua "$lua/$script" "$@" > "$log" 2>&1 &
        ardour_pid=$!
        local waited=0
        # (bash's own "Segmentation fault" notices go nowhere: the status is reported below)
        {
            while kill -0 "$ardour_pid" && ((waited < 1800)); do sleep 0.1; waited=$((waited + 1)); done
            if kill -0 "$ardour_pid"; then
                kill -KILL "$ardour_pid"
                echo "hung for 3 minutes" >> "$log"
            fi
            wait "$ardour_pid"; rc=$?
        } 2>/dev/null
        ardour_pid=""
        stop_jackd
        if grep -q "^$marker\$" "$log" && ! grep -q "JACK HALTED" "$log"; then
            if ((rc != 0)); then
                crashes=$((crashes + 1))
                echo "    (ardour7-lua ended with status $rc after its output was complete: counted, not retried)"
            fi
            return 0
        fi
        crashes=$((crashes + 1))
        echo "    (ardour7-lua ended with status $rc before its output was complete, attempt $attempt: $(grep -m1 -E '^error:|HALTED|invalid|corrupt|fatal|hung' "$log" || echo "no message"))"
        cp "$log" "$log.attempt$attempt"
    done
    return 1
}

# The WAV reading, the sessions' notes and loop range, and the comparisons.
tools=$work/tools.py
cat > "$tools" <<'PYTHON'
import array, os, struct, sys, xml.etree.ElementTree as ET

FADE_IN = 144        # 3 ms at 48 kHz: a start inside a build fades in over it
TICKS = 1920         # Ardour's ticks per beat

def read_file(path):
    raw = open(path, "rb").read()
    if raw[:4] not in (b"RIFF", b"RF64") or raw[8:12] != b"WAVE":
        raise SystemExit("not a WAV file: " + path)
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        if cid == b"data" and size == 0xFFFFFFFF:
            size = len(raw) - pos - 8
        if cid == b"fmt ":
            fmt = raw[pos + 8:pos + 8 + size]
        elif cid == b"data":
            data = raw[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag == 3 and bits == 32:
        samples = array.array("f")
    elif tag == 1 and bits == 32:
        samples = array.array("i")
    elif tag == 1 and bits == 16:
        samples = array.array("h")
    else:
        raise SystemExit("%s: format %d with %d bits is not read here" % (path, tag, bits))
    samples.frombytes(data[:len(data) - len(data) % samples.itemsize])
    if rate != 48000 or channels not in (1, 2):
        raise SystemExit("%s: %d Hz, %d channels (48000 Hz expected)" % (path, rate, channels))
    return channels, samples

def read_wav(path):
    """Interleaved stereo samples. Ardour records each channel into a file of its own (%L, %R)."""
    channels, samples = read_file(path)
    if channels == 2:
        return samples
    _, right = read_file(path.replace("%L", "%R"))
    count = min(len(samples), len(right))
    both = array.array(samples.typecode, bytes(2 * count * samples.itemsize))
    both[0::2], both[1::2] = samples[:count], right[:count]
    return both

def frames(samples):
    return len(samples) // 2

def first_sound(s):
    return next((i // 2 for i in range(len(s)) if s[i] != 0), None)

def last_sound(s):
    return next((i // 2 for i in range(len(s) - 1, -1, -1) if s[i] != 0), None)

def drop_of(s):
    # The build's last sample is already silent (its fade ends there): the drop, the first sample
    # after the build, is two samples after the last sound.
    last = last_sound(s)
    return None if last is None else last + 2

def largest_difference(a, a_from, b, b_from, count):
    worst, where, differing = 0.0, None, 0
    for i in range(2 * count):
        d = abs(a[2 * a_from + i] - b[2 * b_from + i])
        if d:
            differing += 1
            if d > worst:
                worst, where = d, i // 2
    return worst, where, differing

def verdict(ok, text):
    print("%s  %s" % ("PASS" if ok else "FAIL", text))
    sys.exit(0 if ok else 1)

def notes(session, beats):
    """One MIDI region from the song's start holding a note at each beat, written into a saved
    session: a Standard MIDI File in the session's folder, its source and the region."""
    state = ET.parse(session)
    root = state.getroot()
    folder = os.path.dirname(os.path.abspath(session))
    name = os.path.basename(folder)
    def number(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.append((n & 0x7F) | 0x80)
            n >>= 7
        return bytes(reversed(out))
    events = []
    for beat in beats:
        tick = round(beat * TICKS)
        events += [(tick, bytes([0x90, 60, 100])), (tick + TICKS // 2, bytes([0x80, 60, 0]))]
    track, now = b"", 0
    for tick, event in sorted(events, key=lambda e: e[0]):
        track += number(tick - now) + event
        now = tick
    track += number(0) + b"\xff\x2f\x00"
    smf = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS) + b"MTrk" + struct.pack(">I", len(track)) + track
    with open(os.path.join(folder, "interchange", name, "midifiles", "Riser-notes.mid"), "wb") as f:
        f.write(smf)
    counter = int(root.get("id-counter"))
    source, region = str(counter + 1), str(counter + 2)
    root.set("id-counter", str(counter + 3))
    ET.SubElement(root.find("Sources"), "Source", {
        "name": "Riser-notes.mid", "type": "midi", "flags": "", "id": source, "natural-position": "b0", "origin": ""})
    length = round((max(beats) + 12) * TICKS)
    playlist = next(p for p in root.find("Playlists") if p.get("name") == "Riser")
    ET.SubElement(playlist, "Region", {
        "name": "Riser-notes", "muted": "0", "opaque": "1", "locked": "0", "whole-file": "1",
        "start": "b0", "length": "b%d@b0" % length, "position": "b0", "id": region, "type": "midi",
        "source-0": source, "master-source-0": source, "channels": "1"})
    state.write(session, encoding="UTF-8", xml_declaration=True)

def loop(session, start_beat, end_beat):
    """The loop range: a hidden location flagged as the loop, as Ardour saves one."""
    state = ET.parse(session)
    root = state.getroot()
    counter = int(root.get("id-counter"))
    root.set("id-counter", str(counter + 1))
    locations = root.find("Locations")
    ET.SubElement(locations, "Location", {
        "id": str(counter + 1), "name": "Loop", "start": "b%d" % round(start_beat * TICKS),
        "end": "b%d" % round(end_beat * TICKS), "flags": "IsAutoLoop,IsHidden", "locked": "0",
        "timestamp": "0", "cue": "0"})
    state.write(session, encoding="UTF-8", xml_declaration=True)

def check_build(label, path, note, bar_line):
    s = read_wav(path)
    first, drop = first_sound(s), drop_of(s)
    ok = first == note and drop is not None and abs(drop - bar_line) <= 1
    verdict(ok, "%s: build from sample %s (note at %d), drop at %s, bar line %d" % (label, first, note, drop, bar_line))

def check_inside(label, reference, path, offset, bar_line):
    ref, s = read_wav(reference), read_wav(path)
    if first_sound(s) is None:
        verdict(False, "%s: export from sample %d is silent (the whole export has the build there, peak %.3f)"
                % (label, offset, max(abs(x) for x in ref[2 * offset:])))
    count = min(frames(s), frames(ref) - offset) - FADE_IN
    worst, where, differing = largest_difference(ref, offset + FADE_IN, s, FADE_IN, count)
    drop = drop_of(s) + offset
    at = "" if where is None else " (%d samples differ, the largest at song sample %d)" % (differing, offset + FADE_IN + where)
    verdict(worst == 0 and abs(drop - bar_line) <= 1,
            "%s: export from sample %d, after the fade-in max |difference| %.3g%s, drop at %d, bar line %d"
            % (label, offset, worst, at, drop, bar_line))

def check_alike(label, path, first, second, length):
    s = read_wav(path)
    worst, where, differing = largest_difference(s, first, s, second, length)
    peak = max(abs(x) for x in s[2 * first:2 * (first + length)])
    at = "" if where is None else " (%d samples differ, the largest %d samples into the build)" % (differing, where)
    verdict(worst == 0 and peak > 0, "%s: builds at samples %d and %d (%d samples, peak %.3f), max |difference| %.3g%s"
            % (label, first, second, length, peak, worst, at))

def check_passes(label, reference, recording, start, length):
    """A recording of the loop going round: pass after pass of the reference's stretch from the
    loop's start. Ardour lines a recording up with the song, so its first sample is the loop's
    start; the best fit within a block either way is taken, and said."""
    ref, rec = read_wav(reference), read_wav(recording)
    if last_sound(rec) is None:
        verdict(False, "%s: the recording (%d samples) is silent (the whole export has the build there)" % (label, frames(rec)))
    probe = 5000
    def misfit(shift):
        return sum(abs(rec[2 * (probe + i)] - ref[2 * (start + probe + shift + i)]) for i in range(64))
    shift = min(range(-1024, 1025), key=lambda k: (misfit(k), abs(k)))
    # pass k: recording samples from k * length - shift on; each compared from the fade-in's end
    # to the drop, as far as it was recorded
    to_whole, to_first = [], []
    k = 0
    while (k + 1) * length - shift <= frames(rec):
        begin = max(k * length - shift + FADE_IN, 0)
        count = (k + 1) * length - shift - begin
        song = start + begin - (k * length - shift)
        to_whole.append(largest_difference(ref, song, rec, begin, count)[0])
        if k:
            to_first.append(largest_difference(rec, begin - length, rec, begin, count)[0])
        k += 1
    passes = len(to_whole)
    figures = lambda values: " ".join("%.3g" % v for v in values)
    verdict(passes >= 3 and max(to_whole) == 0,
            "%s: %d whole passes of %d samples (the recording starts at song sample %d), after each fade-in "
            "max |difference| from the whole export: %s; from the pass before: %s"
            % (label, passes, length, start + shift, figures(to_whole), figures(to_first)))

def hostile_state(session_dir, levels):
    """Replaces the plug-in's state in every LV2 state of the session with a block whose XML nests
    levels deep: a project shared online, or a damaged disk. JUCE's LV2 wrapper keeps the block in
    JUCE's own base64 (the length, a dot, six bits a character from the lowest)."""
    import glob, re
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    xml = ('<?xml version="1.0" encoding="UTF-8"?> <VornRiser>' + "<a>" * levels + "</a>" * levels + "</VornRiser>").encode()
    block = struct.pack("<II", 0x21324356, len(xml)) + xml + b"\0"
    padded, chars = block + b"\0\0\0", []
    for g in range(0, len(block), 3):
        v = padded[g] | padded[g + 1] << 8 | padded[g + 2] << 16
        chars.extend(table[(v >> k) & 63] for k in (0, 6, 12, 18))
    encoded = "%d.%s" % (len(block), "".join(chars[:((len(block) << 3) + 5) // 6]))
    replaced = 0
    for path in glob.glob(os.path.join(session_dir, "plugins", "*", "state*", "state.ttl")):
        text, n = re.subn(r'(StateString> ")[^"]*(")', lambda m: m.group(1) + encoded + m.group(2), open(path).read())
        open(path, "w").write(text)
        replaced += n
    if not replaced:
        raise SystemExit("no plug-in state in " + session_dir)

def check_sounds(label, path, note):
    s = read_wav(path)
    first = first_sound(s)
    verdict(first == note, "%s: the build sounds from sample %s (note at %d)" % (label, first, note))

if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "hostile":
        hostile_state(args[0], int(args[1]))
    elif command == "sounds":
        check_sounds(args[0], args[1], int(args[2]))
    if command == "notes":
        notes(args[0], [float(b) for b in args[1:]])
    elif command == "loop":
        loop(args[0], float(args[1]), float(args[2]))
    elif command == "build":
        check_build(args[0], args[1], int(args[2]), int(args[3]))
    elif command == "inside":
        check_inside(args[0], args[1], args[2], int(args[3]), int(args[4]))
    elif command == "alike":
        check_alike(args[0], args[1], int(args[2]), int(args[3]), int(args[4]))
    elif command == "passes":
        check_passes(args[0], args[1], args[2], int(args[3]), int(args[4]))
PYTHON

# ---------------------------------------------------------------- the checks
# A float WAV of the master bus at the session's rate: no dither, no normalising.
preset=5b0c1d2e-7a9f-4e31-9c8d-3f6a2b1e0d47
mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
cat > "$XDG_CONFIG_HOME/ardour7/export/vorn-check.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset" name="Vorn check (32-bit float WAV)">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

failures=0
result() { "$@" || failures=$((failures + 1)); }
check() { result python3 "$tools" "$@"; }

# At 128 BPM a beat is 22500 samples.
beat() { python3 -c "print(round($1 * 22500))"; }

# Ardour's headless tool lists a VST3 only from its scanner's cache, which the GUI's
# Plugin Manager › Discover writes: the same scanner, run here.
formats=(LV2)
if [[ -d $vst3_bundle ]]; then
    if LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Vorn Riser.vst3" \
        > "$work/vst3-scan.log" 2>&1; then
        formats+=(VST3)
    else
        echo "note: Ardour's VST3 scanner refused the VST3 (see below); only the LV2 is checked"
        tail -n 5 "$work/vst3-scan.log"
    fi
fi

session() { # DIR FORMAT BPM BEATS_PER_BAR NOTE_VALUE [BPM2 AT_BEAT] -- note beats...
    local dir=$1 format=$2
    shift 2
    local -a tempo=()
    while [[ $1 != -- ]]; do tempo+=("$1"); shift; done
    shift
    fresh_dir=$dir run_ardour "$dir.make.log" session-ready make-session.lua "$dir" "$(basename "$dir")" "$format" "${tempo[@]}" \
        && python3 "$tools" notes "$dir/$(basename "$dir").ardour" "$@"
}

export_ranges() { # DIR LOG RANGES... (LABEL:START:END, "save")
    local dir=$1 log=$2
    shift 2
    run_ardour "$log" export-done export.lua "$dir" "$(basename "$dir")" "$dir/export" "$preset" "$@"
}

for format in "${formats[@]}"; do
    echo "== Vorn Riser ($format) in Ardour 7.3"
    s=$work/$format
    mkdir -p "$s"

    # a, b: the whole song, then exports starting inside the build; the project saved after them.
    note=$(beat 4); drop=$(beat 12); end=$(beat 16)
    if session "$s/four" "$format" 128 4 4 -- 4 \
        && export_ranges "$s/four" "$s/four.export.log" "whole:0:$end" "inside-5:$(beat 5):$end" \
            "inside-7.3:$(beat 7.3):$end" "inside-11.9:$(beat 11.9):$end" save; then
        check build "a  whole song" "$s/four/export/whole.wav" "$note" "$drop"
        for b in 5 7.3 11.9; do
            check inside "b  from beat $b, same Ardour" "$s/four/export/whole.wav" "$s/four/export/inside-$b.wav" "$(beat $b)" "$drop"
        done
        # A new Ardour that loads the saved project knows the build without hearing its note.
        if export_ranges "$s/four" "$s/four.reload.log" "reload-7.3:$(beat 7.3):$end"; then
            check inside "b  from beat 7.3, project loaded again" "$s/four/export/whole.wav" "$s/four/export/reload-7.3.wav" "$(beat 7.3)" "$drop"
        else
            result false; echo "FAIL  b  project loaded again: no export (see $s/four.reload.log)"
        fi

        # c: the loop over the build's last bar, going round about four times.
        python3 "$tools" loop "$s/four/four.ardour" 8 12
        if run_ardour "$s/four.loop.log" loop-done play-loop.lua "$s/four" four 8; then
            recording=$(sed -n 's/^recorded //p' "$s/four.loop.log" | head -n1)
            check passes "c  loop over beats 8-12" "$s/four/export/whole.wav" "$recording" "$(beat 8)" "$(beat 4)"
        else
            result false; echo "FAIL  c  loop: no recording (see $s/four.loop.log)"
        fi
        # g: the saved project with the plug-in's state nested 100,000 levels deep: Ardour loads it,
        # the plug-in refuses the state and keeps its defaults, and the note still plays a build.
        if [[ $format == LV2 ]]; then
            rm -rf "$s/hostile"
            cp -r "$s/four" "$s/hostile" && mv "$s/hostile/four.ardour" "$s/hostile/hostile.ardour" && rm -rf "$s/hostile/export"
            if python3 "$tools" hostile "$s/hostile" 100000 \
                && export_ranges "$s/hostile" "$s/hostile.export.log" "whole:0:$end"; then
                check sounds "g  a state nested 100,000 levels, project loaded" "$s/hostile/export/whole.wav" "$note"
            else
                result false; echo "FAIL  g: the project with a state nested 100,000 levels did not load or export (see $s/hostile.export.log)"
            fi
        fi
    else
        result false; echo "FAIL  a/b/c: no session or export (see $s/four.*.log)"
    fi

    # d: 128 to 140 BPM at beat 8; Ardour's own sample for beat 12 is the bar line.
    if session "$s/tempo" "$format" 128 4 4 140 8 -- 4 \
        && export_ranges "$s/tempo" "$s/tempo.export.log" "whole:0:$end" beat:12; then
        bar_line=$(sed -n 's/^beat 12 sample //p' "$s/tempo.export.log")
        check build "d  128 to 140 BPM at beat 8" "$s/tempo/export/whole.wav" "$note" "$bar_line"
    else
        result false; echo "FAIL  d: no session or export (see $s/tempo.*.log)"
    fi

    # e: 3/4, note at bar 2 (beat 3), drop at bar 4 (beat 9).
    if session "$s/waltz" "$format" 128 3 4 -- 3 \
        && export_ranges "$s/waltz" "$s/waltz.export.log" "whole:0:$(beat 12)"; then
        check build "e  3/4" "$s/waltz/export/whole.wav" "$(beat 3)" "$(beat 9)"
    else
        result false; echo "FAIL  e: no session or export (see $s/waltz.*.log)"
    fi

    # f: notes at bar 2 and bar 8, each build over before the next.
    if session "$s/twice" "$format" 128 4 4 -- 4 28 \
        && export_ranges "$s/twice" "$s/twice.export.log" "whole:0:$(beat 40)"; then
        check alike "f  two notes of one sound" "$s/twice/export/whole.wav" "$note" "$(beat 28)" "$(beat 8)"
    else
        result false; echo "FAIL  f: no session or export (see $s/twice.*.log)"
    fi
done

((crashes)) && echo "note: ardour7-lua crashed, hung or lost its server $crashes times (runs that had not finished were run again)"
echo "ardour-check: $failures failed"
exit "$failures"
