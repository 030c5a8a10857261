#!/usr/bin/env bash
# Set control's speed in the real program (build/quillora, or QUILLORA_PROGRAM): the time from
# an OSC or HTTP message leaving the controller to the changed plate reaching the window
# (XDamage) for OSC over UDP and TCP and for HTTP, beside a key press measured the same way;
# one OSC message to 1, 4, 8 and 16 stations (each its own program on its own private display),
# sent to each or once to a multicast group, until every window shows it; and
# the processor time of an idle station with and without control over IDLE_SECONDS (60); and a
# burst of BURST OSC messages over BURST_SECONDS: memory, frame intervals, and whether the station
# ends on the last.
# Usage: bench/control.sh   (TRIALS=20, PLATES="1 4 8 16", IDLE_SECONDS=60, BURST=10000, BURST_SECONDS=2)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -e "${QUILLORA_PROGRAM:-build/quillora}" ] || { echo "bench/control.sh: run \`make build\` first" >&2; exit 1; }
QUILLORA_PROGRAM=$(realpath "${QUILLORA_PROGRAM:-build/quillora}")
export QUILLORA_PROGRAM
out=build-bench-control
mkdir -p "$out"
cc -O2 -Wall -Wextra -Werror -o "$out/damage" bench/damage.c -lX11 -lXdamage
exec tools/with-display.sh node bench/control.mjs "$out/damage"
