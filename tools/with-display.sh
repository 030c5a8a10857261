#!/usr/bin/env bash
# Runs a command on a private virtual display (1920x1080) with a window manager, so that
# maximize and fullscreen behave as on a desktop, and on a D-Bus session bus of its own.
# Usage: tools/with-display.sh CMD...
set -euo pipefail
display_number=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X11-unix/X${display_number}" ] || [ -e "/tmp/.X${display_number}-lock" ]; do
  display_number=$(( display_number + 1 ))
done
Xvfb ":${display_number}" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() { kill "${wm_pid:-}" "${bus_pid:-}" "$xvfb_pid" 2>/dev/null || true; wait 2>/dev/null || true; }
trap cleanup EXIT
# A D-Bus session bus of its own, which starts no services (see session-bus.conf): nothing
# started here reaches the desktop's services.
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon "--config-file=$(dirname "$(realpath "$0")")/session-bus.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS
# That bus has no accessibility bus: GTK's bridge would wait for one, and on a busy machine
# time out with a warning on the stderr the tests read. An address from the caller's session
# would lead the web engine to that session's accessibility bus.
export NO_AT_BRIDGE=1
unset AT_SPI_BUS_ADDRESS WEBKIT_A11Y_BUS_ADDRESS
export DISPLAY=":${display_number}"
# The real-program tests check this to know they are on a display of their own.
export QUILLORA_TEST_DISPLAY="$DISPLAY"
for _ in $(seq 400); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 400); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
"$@"
