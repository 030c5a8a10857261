#!/usr/bin/env bash
# Takes the README's two pictures from the real program (build/quillora) on a private
# 1920 x 1080 display: the plate as it opens, and the options sheet open over it. Writes
# assets/readme/plate.png and assets/readme/sheet.png at half size. Run it after `make build`
# whenever the look changes, and commit the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/quillora ] || { echo "tools/readme-pictures.sh: build/quillora is missing; run \`make build\` first" >&2; exit 1; }
if [ -z "${QUILLORA_TEST_DISPLAY:-}" ]; then exec tools/with-display.sh "$0" "$@"; fi

work=$(mktemp -d)
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Polls a command until it succeeds, for at most 30 s.
wait_until() {
  local what=$1
  shift
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  echo "tools/readme-pictures.sh: timed out waiting for $what" >&2
  exit 1
}

# The window's client area as raw RGB.
grab() { import -silent -window "$window" -depth 8 "rgb:$1"; }
# True once two grabs half a second apart are the same: nothing is moving any more.
settled() {
  grab "$work/before.rgb"
  sleep 0.5
  grab "$work/after.rgb"
  cmp -s "$work/before.rgb" "$work/after.rgb"
}
# The colour of one pixel of the client area, as #rrggbb.
pixel() { grab "$work/all.rgb" && od -An -tx1 -j $((($2 * width + $1) * 3)) -N3 "$work/all.rgb" | tr -d ' \n' | sed 's/^/#/'; }
find_window() { window=$(xdotool search --onlyvisible --name '^Quillora$' 2>/dev/null | head -1) && [ -n "$window" ]; }
maximized() { xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED_HORZ; }
plate_shown() { [ "$(pixel $((width / 2)) $((height / 3)))" = "#009933" ] && [ "$(pixel $((width / 10)) $((height / 10)))" != "#009933" ]; }
sheet_shown() { [ "$(pixel $((width / 2)) $((height / 3)))" != "#009933" ]; }

XDG_DATA_HOME="$work/data" build/quillora &
program_pid=$!
wait_until "the window" find_window
wait_until "the maximized window" maximized
width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
height=$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')
wait_until "the plate with its markers" plate_shown
wait_until "a still plate" settled
cp "$work/after.rgb" "$work/plate.rgb"

xdotool key space
wait_until "the options sheet" sheet_shown
wait_until "a still sheet" settled
cp "$work/after.rgb" "$work/sheet.rgb"

mkdir -p assets/readme
for name in plate sheet; do
  convert -size "${width}x${height}" -depth 8 "rgb:$work/$name.rgb" -resize 50% -strip \
    -define png:compression-level=9 -define png:exclude-chunks=date,time "assets/readme/$name.png"
done
ls -l assets/readme/plate.png assets/readme/sheet.png
