#!/usr/bin/env bash
# Screen capture speed in Chromium: time to render and encode the still of the 1920 × 1080
# screen at device-pixel ratios 1 and 2. Usage: bench/capture.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f dist-web/index.html ]; then
  echo "bench/capture.sh: dist-web/ does not exist; run \`npm run build\` first" >&2
  exit 1
fi
node bench/capture.mjs "$@"
