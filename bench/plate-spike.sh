#!/usr/bin/env bash
# Spike of a native scrolling plate (bench/plate-spike/spike.c): the frames a cairo plate,
# cut from the web view's own snapshot, brings to the X window while it moves for SECONDS,
# and how many pixels differ from the web view at the hand-over in and out.
# Runs twice: with the covered web view drawn under the plate, and with it left out.
# Usage: bench/plate-spike.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -e dist-web/index.html ] || { echo "bench/plate-spike.sh: run \`make build\` first" >&2; exit 1; }
out=build-bench-frames
mkdir -p "$out"
cc -O2 -Wall -Wextra -Werror -o "$out/damage" bench/damage.c -lX11 -lXdamage
cc -O2 -Wall -Wextra -Werror -o "$out/plate-spike" bench/plate-spike/spike.c \
  $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
tools/with-display.sh bash bench/plate-spike/run.sh "$out" "${1:-5}"
tools/with-display.sh bash bench/plate-spike/run.sh "$out" "${1:-5}" alone
