#!/usr/bin/env bash
# Installs the npm packages (when package-lock.json changed) and puts the fonts that the plug-in
# compiles in under ui/fonts/, cut down to the characters the page draws, with the names the page
# asks for: Poppins (400, 600, 700) for the page's text and JetBrains Mono (400, 600) for its
# values, chips and counters.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    echo "==> npm ci"
    npm ci --no-audit --no-fund
fi

mkdir -p ui/fonts
# Each font keeps only the characters the page can draw with it, which makes the five files a
# fraction of their size and quick for the web view to take in: printable ASCII, Latin-1 and Latin
# Extended-A (preset names a user types), general punctuation, and every other character found in
# the page's files and in the native texts it shows. Layout features, hinting and the names table
# (copyright and licence included) are kept, so the text is drawn as with the whole font.
command -v pyftsubset >/dev/null || { echo "fetch-fonts: pyftsubset is missing (apt-get install fonttools)" >&2; exit 1; }
characters=ui/fonts/.characters
cat ui/*.html ui/*.js ui/*.css Source/*/*.cpp Source/*/*.h \
    | python3 -c 'import sys; print("".join(sorted(set(c for c in sys.stdin.read() if ord(c) > 126))))' \
    > "$characters.new"
SUBSET_OPTIONS=(--unicodes=U+0020-007E,U+00A0-017F,U+2000-206F --text-file="$characters"
                --layout-features='*' --name-IDs='*' --name-languages='*' --name-legacy --notdef-outline)
# The subsets are made again when the characters, these options or the font packages change.
stamp="${SUBSET_OPTIONS[*]} $(cat "$characters.new" node_modules/@expo-google-fonts/*/package.json | sha256sum | cut -c1-16)"
if [[ -f $characters && $(cat ui/fonts/.stamp 2>/dev/null) == "$stamp" ]]; then rm "$characters.new"
else mv "$characters.new" "$characters"; rm -f ui/fonts/*.ttf; fi

# subset_font PACKAGE FAMILY WEIGHT:STYLE...: PACKAGE/WEIGHT/FAMILY_WEIGHT.ttf → ui/fonts/FAMILY-STYLE.ttf
subset_font() {
    local package=node_modules/@expo-google-fonts/$1 family=$2 pair src dst
    shift 2
    for pair in "$@"; do
        src=$package/${pair%%:*}/${family}_${pair%%:*}.ttf
        dst=ui/fonts/$family-${pair##*:}.ttf
        [[ -f $src ]] || { echo "fetch-fonts: $src is missing" >&2; exit 1; }
        [[ -f $dst ]] && continue
        pyftsubset "$src" --output-file="$dst.part" "${SUBSET_OPTIONS[@]}" && mv "$dst.part" "$dst"
    done
    # The fonts' licence (SIL Open Font License 1.1) goes with them.
    cmp -s "$package/LICENSE_FONT" "ui/fonts/$family-OFL.txt" 2>/dev/null || cp "$package/LICENSE_FONT" "ui/fonts/$family-OFL.txt"
}
subset_font poppins Poppins "400Regular:Regular" "600SemiBold:SemiBold" "700Bold:Bold"
subset_font jetbrains-mono JetBrainsMono "400Regular:Regular" "600SemiBold:SemiBold"
echo "$stamp" > ui/fonts/.stamp
