#!/usr/bin/env bash
# Installs the npm packages (when package-lock.json changed) and puts the three Poppins fonts that
# the plug-in compiles in under ui/fonts/ with the names the page asks for.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    echo "==> npm ci"
    npm ci --no-audit --no-fund
fi

fonts=node_modules/@expo-google-fonts/poppins
mkdir -p ui/fonts
for pair in "400Regular:Regular" "600SemiBold:SemiBold" "700Bold:Bold"; do
    src=$fonts/${pair%%:*}/Poppins_${pair%%:*}.ttf
    dst=ui/fonts/Poppins-${pair##*:}.ttf
    [[ -f $src ]] || { echo "fetch-fonts: $src is missing" >&2; exit 1; }
    cmp -s "$src" "$dst" 2>/dev/null || cp "$src" "$dst"
done
