#!/usr/bin/env bash
# Interface size and start-up: the interface script (raw and brotli) and all embedded
# content beside the reference figures, then navigation to first paint and to hydration in
# Chromium (median of several fresh loads).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f dist-web/index.html ]; then
  echo "bench/bundle.sh: dist-web/ does not exist; run \`npm run build\` first" >&2
  exit 1
fi
node bench/bundle.mjs "$@"
