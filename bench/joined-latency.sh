#!/usr/bin/env bash
# How fast a change sent by OSC reaches a joined phone's page, beside the hub's own window: one
# OSC datagram to every plate, the first frame after it in each window (XDamage), TRIALS (20)
# times; the page's own stamps of its message, handler and frame. Figures in
# build/bench/joined-latency.json.
# Usage: bench/joined-latency.sh   (TRIALS=20)
set -euo pipefail
cd "$(dirname "$0")/.."
for needed in "${QUILLORA_PROGRAM:-build/quillora}" dist-web/index.html; do
  [ -e "$needed" ] || { echo "bench/joined-latency.sh: $needed is missing; run \`make build\` first" >&2; exit 1; }
done
QUILLORA_PROGRAM=$(realpath "${QUILLORA_PROGRAM:-build/quillora}")
export QUILLORA_PROGRAM
mkdir -p build/bench
cc -O2 -Wall -Wextra -Werror -o build/bench/damage bench/damage.c -lX11 -lXdamage
exec tools/with-display.sh node bench/joinedLatency.mjs build/bench/damage
