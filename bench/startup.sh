#!/usr/bin/env bash
# Start-up and memory of the real program (build/quillora, or QUILLORA_PROGRAM) beside a
# bare WebKitGTK window loading the same start page; RUNS runs each (7 by default). Builds
# the probe and the bare window into build-bench-startup/ and runs on a private display.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${QUILLORA_PROGRAM:-build/quillora}
for needed in "$program" dist-web/index.html; do
  [ -e "$needed" ] || { echo "bench/startup.sh: $needed is missing; run \`make build\` first" >&2; exit 1; }
done
out=build-bench-startup
mkdir -p "$out"
cc -O2 -Wall -Wextra -Werror -o "$out/probe" bench/probe.c -lX11
cc -O2 -Wall -Wextra -Werror -o "$out/bare-webkit" bench/bare-webkit/bare.c \
  $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
exec tools/with-display.sh python3 bench/startup.py "$out/probe" "$out/bare-webkit" "$program" dist-web
