#!/usr/bin/env bash
# Installs the npm packages (when package-lock.json changed) and puts the fonts that the plug-in
# compiles in under ui/fonts/ with the names the page asks for: Poppins (400, 600, 700) for the
# page's text and JetBrains Mono (400, 600) for its values, chips and counters.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    echo "==> npm ci"
    npm ci --no-audit --no-fund
fi

mkdir -p ui/fonts
# copy_font PACKAGE FAMILY WEIGHT:STYLE...: PACKAGE/WEIGHT/FAMILY_WEIGHT.ttf → ui/fonts/FAMILY-STYLE.ttf
copy_font() {
    local package=node_modules/@expo-google-fonts/$1 family=$2 pair src dst
    shift 2
    for pair in "$@"; do
        src=$package/${pair%%:*}/${family}_${pair%%:*}.ttf
        dst=ui/fonts/$family-${pair##*:}.ttf
        [[ -f $src ]] || { echo "fetch-fonts: $src is missing" >&2; exit 1; }
        cmp -s "$src" "$dst" 2>/dev/null || cp "$src" "$dst"
    done
}
copy_font poppins Poppins "400Regular:Regular" "600SemiBold:SemiBold" "700Bold:Bold"
copy_font jetbrains-mono JetBrainsMono "400Regular:Regular" "600SemiBold:SemiBold"
