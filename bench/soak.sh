#!/usr/bin/env bash
# Memory of the real program (build/quillora, or QUILLORA_PROGRAM) through a shortened
# shooting day on a private display: sheet openings with a settings change, lock cycles and
# endless scrolling in rounds, with the PSS and anonymous memory of the program and all its
# processes sampled every 30 s; growth is judged on the anonymous memory (see soak.mjs). Long
# by default; run it under `nice -n 19` on a shared machine.
# Usage: bench/soak.sh   (SOAK_MINUTES=60, SOAK_SAMPLE_SECONDS=30, SOAK_SCROLL_SECONDS=20,
# SOAK_MEAN_MINUTES=15, SOAK_PHASES=sheet,lock,scroll)
set -euo pipefail
cd "$(dirname "$0")/.."
for needed in "${QUILLORA_PROGRAM:-build/quillora}" dist-web/index.html; do
  [ -e "$needed" ] || { echo "bench/soak.sh: $needed is missing; run \`make build\` first" >&2; exit 1; }
done
# The harness finds the program through this when run outside the test runner.
QUILLORA_PROGRAM=$(realpath "${QUILLORA_PROGRAM:-build/quillora}")
export QUILLORA_PROGRAM
exec tools/with-display.sh node bench/soak.mjs
