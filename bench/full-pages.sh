#!/usr/bin/env bash
# How long a change sent by OSC takes to be drawn by every one of 1, 4, 8, 16 and 32 joined
# Chromium pages (16 and 32 with 8 cores or more), then 8 pages with the program, the browser
# and the bench all on two cores (taskset -c 0,1), beside 8 pages free again just after.
# Figures in build/bench/full-pages-{free,two-cores,free-again}.json.
# Usage: bench/full-pages.sh   (TRIALS=20, PAGES="1 4 8 16 32", PINNED_PAGES=8, ADDRESS=/quillora/background)
set -euo pipefail
cd "$(dirname "$0")/.."
for needed in "${QUILLORA_PROGRAM:-build/quillora}" dist-web/index.html; do
  [ -e "$needed" ] || { echo "bench/full-pages.sh: $needed is missing; run \`make build\` first" >&2; exit 1; }
done
QUILLORA_PROGRAM=$(realpath "${QUILLORA_PROGRAM:-build/quillora}")
export QUILLORA_PROGRAM
mkdir -p build/bench
cc -O2 -Wall -Wextra -Werror -o build/bench/damage bench/damage.c -lX11 -lXdamage
echo "nproc: $(nproc)"
tools/with-display.sh node bench/fullPages.mjs build/bench/damage free
echo
PAGES=${PINNED_PAGES:-8} taskset -c 0,1 tools/with-display.sh node bench/fullPages.mjs build/bench/damage two-cores
echo
PAGES=${PINNED_PAGES:-8} tools/with-display.sh node bench/fullPages.mjs build/bench/damage free-again
