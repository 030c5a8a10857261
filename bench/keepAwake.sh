#!/usr/bin/env bash
# What keeping a joined phone's screen awake costs: a locked plate in Chromium (as an upright
# phone) held awake by the still video (the page over plain HTTP, as from a hub) beside the
# same plate held by the browser's wake lock (a secure page, the lock played by a stand-in),
# each for HOLD_SECONDS (10), ROUNDS (3) times in turn: the browser's processor time per second
# and its memory. The video is made in the page, so it costs no download.
# Usage: bench/keepAwake.sh   (HOLD_SECONDS=10, ROUNDS=3)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f dist-web/index.html ] || { echo "bench/keepAwake.sh: run \`npm run build\` first" >&2; exit 1; }
exec tools/with-display.sh node bench/keepAwake.mjs
