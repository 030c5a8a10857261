#!/usr/bin/env bash
# The spike's run on the display: starts it, counts its window's frames while the plate
# moves, prints the hand-overs and a summary of the frame intervals.
set -euo pipefail
out=$1 seconds=$2 mode=${3:-}
frames=$(mktemp) server=$(mktemp)
xvfb=$(pgrep -xf "Xvfb $DISPLAY .*" | head -1)
ticks() { awk '{ print $14 + $15 }' "/proc/$xvfb/stat"; }
trap 'rm -f "$frames" "$server"' EXIT
"$out/plate-spike" dist-web "$seconds" $mode 2>/dev/null | while read -r what rest; do
  case "$what" in
    window) window=$rest ;;
    handover-in) echo "view -> plate: $(set -- $rest; echo "$1 of $2") pixels differ" ;;
    animating)
      ticks >"$server"
      (sleep "$seconds") | "$out/damage" "$window" >"$frames" & ;;
    cpu) echo "processor time while the plate moved: spike $rest ms, X server $(( ($(ticks) - $(cat "$server")) * 10 )) ms" ;;
    handover-out) set -- $rest; echo "plate -> view at offset $1: $2 of $3 pixels differ" ;;
  esac
done
wait
awk 'NR > 1 { d = $1 - p; print d } { p = $1 }' "$frames" | sort -n | awk -v s="$seconds" -v m="${mode:-covered}" '
  { v[NR] = $1; sum += $1; if ($1 > 20) over++ }
  END {
    if (NR == 0) { print "no frames reached the window"; exit }
    printf "plate (view %s) frames in the window: %d in %s s, %.1f per second; median %.1f ms, p95 %.1f ms, worst %.1f ms, %d over 20 ms\n",
      m, NR + 1, s, 1000 * NR / sum, v[int((NR + 1) / 2)], v[int(NR * 0.95 + 0.999)], v[NR], over
  }'
