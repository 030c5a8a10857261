#!/usr/bin/env bash
# Endless scrolling speed in Chromium: frame intervals during continuous wheel scrolling of
# the 25-marker layout (225 markers on the surface), vertically and horizontally.
# Usage: bench/scroll.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f dist-web/index.html ]; then
  echo "bench/scroll.sh: dist-web/ does not exist; run \`npm run build\` first" >&2
  exit 1
fi
node bench/scroll.mjs "$@"
