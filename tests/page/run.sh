#!/usr/bin/env bash
# Runs the page tests in Debian's Chromium. Makes sure the npm packages and the page's fonts are there first.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
[[ -x /usr/bin/chromium ]] || { echo "page tests: /usr/bin/chromium is missing (apt-get install chromium)" >&2; exit 1; }
bash scripts/fetch-fonts.sh
# Nothing the browser does may land in the real home folder.
HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
export HOME
node --test --test-concurrency=1 tests/page/*.test.mjs
