#!/usr/bin/env bash
# Frame intervals of the real program (build/quillora, or QUILLORA_PROGRAM) in its real
# window: endless scrolling, the settings sheet and the lock message under each hardware
# acceleration policy, from the page's requestAnimationFrame and from the frames that reach
# the X window, beside a bare WebKitGTK full-window animation; then endless scrolling under
# Weston, its window's frames from Weston's timeline. Builds its X clients into
# build-bench-frames/ and runs on a private display.
# Usage: bench/frames.sh   (SCROLL_SECONDS=5 per scroll run, POLICIES="never on-demand always")
set -euo pipefail
cd "$(dirname "$0")/.."
for needed in "${QUILLORA_PROGRAM:-build/quillora}" dist-web/index.html; do
  [ -e "$needed" ] || { echo "bench/frames.sh: $needed is missing; run \`make build\` first" >&2; exit 1; }
done
# The harness finds the program through this when run outside the test runner.
QUILLORA_PROGRAM=$(realpath "${QUILLORA_PROGRAM:-build/quillora}")
export QUILLORA_PROGRAM
out=build-bench-frames
mkdir -p "$out"
cc -O2 -Wall -Wextra -Werror -o "$out/damage" bench/damage.c -lX11 -lXdamage
cc -O2 -Wall -Wextra -Werror -o "$out/bare-webkit" bench/bare-webkit/bare.c \
  $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
exec tools/with-display.sh node bench/frames.mjs "$out/damage" "$out/bare-webkit"
