#!/usr/bin/env bash
# One OSC packet to a hub with DEVICES (64) joined devices (light WebSocket clients standing in
# for pages): the time until the last device has the change, TRIALS (20) times for each way of
# addressing them; then the hub idle with its devices beside a hub with none for IDLE_SECONDS
# (60): processor time and memory. Figures in build/bench/fan-out.json.
# Usage: bench/fan-out.sh   (DEVICES=64, TRIALS=20, IDLE_SECONDS=60)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -e "${QUILLORA_PROGRAM:-build/quillora}" ] || { echo "bench/fan-out.sh: run \`make build\` first" >&2; exit 1; }
QUILLORA_PROGRAM=$(realpath "${QUILLORA_PROGRAM:-build/quillora}")
export QUILLORA_PROGRAM
exec tools/with-display.sh node bench/fanOut.mjs
