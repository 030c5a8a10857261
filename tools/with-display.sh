#!/usr/bin/env bash
# Runs a command on a private virtual display (1920x1080) with a window manager, so that
# maximize and fullscreen behave as on a desktop, and on a D-Bus session bus of its own.
# Usage: tools/with-display.sh CMD...
set -euo pipefail
# Polls for up to two minutes (a busy machine starts servers slowly); false if it never held.
poll() {
  for _ in $(seq 2400); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
# Stops the run with one line: tests without a display or window manager would all fail for
# the wrong reason.
give_up() { echo "tools/with-display.sh: $1" >&2; exit 1; }
ready=$(mktemp)
cleanup() { kill "${wm_pid:-}" "${bus_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -f "$ready"; }
trap cleanup EXIT
# Xvfb writes its display number to descriptor 3 once it takes clients. A run that starts at
# the same moment may take the number first; Xvfb then exits and the next number is tried.
# -noreset: a server that resets when its last client leaves drops the connections still
# being made, so a probe leaving while openbox connects would end openbox.
xvfb_settled() { [ -s "$ready" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
display_number=$(( 90 + RANDOM % 400 ))
for _ in $(seq 20); do
  while [ -e "/tmp/.X11-unix/X${display_number}" ] || [ -e "/tmp/.X${display_number}-lock" ]; do
    display_number=$(( display_number + 1 ))
  done
  Xvfb ":${display_number}" -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
  xvfb_pid=$!
  poll xvfb_settled || give_up "Xvfb did not start on :${display_number}"
  [ -s "$ready" ] && break
  display_number=$(( display_number + 1 ))
done
[ -s "$ready" ] || give_up "no free display for Xvfb"
# A D-Bus session bus of its own, which starts no services (see session-bus.conf): nothing
# started here reaches the desktop's services.
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon "--config-file=$(dirname "$(realpath "$0")")/session-bus.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS
# No system bus: a plate under test publishes only to the avahi-daemon its test gives it
# (e2e/program/harness/avahi.ts), never to the desktop's.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/quillora-system-bus
# That bus has no accessibility bus: GTK's bridge would wait for one, and on a busy machine
# time out with a warning on the stderr the tests read. An address from the caller's session
# would lead the web engine to that session's accessibility bus.
export NO_AT_BRIDGE=1
unset AT_SPI_BUS_ADDRESS WEBKIT_A11Y_BUS_ADDRESS
export DISPLAY=":${display_number}"
# The real-program tests check this to know they are on a display of their own.
export QUILLORA_TEST_DISPLAY="$DISPLAY"
openbox >/dev/null 2>&1 &
wm_pid=$!
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'; }
poll wm_up || give_up "openbox did not start on :${display_number}"
"$@"
