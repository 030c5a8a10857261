#!/usr/bin/env bash
# Screen capture speed: time to paint the still of the 1920 × 1080 screen, and until it is
# on the screen, at device-pixel ratios 1 and 2, in Chromium and in the real program
# (build/quillora, or QUILLORA_PROGRAM, on a private display). Usage: bench/capture.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
for needed in "${QUILLORA_PROGRAM:-build/quillora}" dist-web/index.html; do
  if [ ! -e "$needed" ]; then
    echo "bench/capture.sh: $needed does not exist; run \`make build\` first" >&2
    exit 1
  fi
done
QUILLORA_PROGRAM=$(realpath "${QUILLORA_PROGRAM:-build/quillora}")
export QUILLORA_PROGRAM
node bench/capture.mjs "$@"
tools/with-display.sh node bench/capture-program.mjs "$@"
