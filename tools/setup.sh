#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine, only what is missing,
# then the front-end packages from the committed lock file. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # host build; the interface build links libapriltag for its tag table
  libapriltag-dev g++ cmake ninja-build pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libxss-dev
  # the Wayland idle-inhibit protocol's client code, generated at build time
  libwayland-dev libwayland-bin wayland-protocols
  # set control: OSC through liblo, HTTP through libsoup 3, DNS-SD through Avahi
  liblo-dev libsoup-3.0-dev libavahi-client-dev libavahi-glib-dev
  # the QR code of the control page's address in the sheet
  libqrencode-dev
  # the Debian package, its manual page and the checks of its files
  dpkg-dev file help2man lintian desktop-file-utils appstream
  # host tests, sanitizers, fuzzing, benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libxdamage-dev
  # the OSC peers of the set-control tests, curl for their HTTP side, and an avahi-daemon
  # of the tests' own with avahi-browse for discovery
  liblo-tools curl avahi-daemon avahi-utils
  # a QR reader for the checks of the sheet's QR codes (the control page's and the join address)
  zbar-tools
  # interface build and browser tests
  nodejs npm chromium
  # the real program under a display
  xvfb xauth openbox webkit2gtk-driver xdotool wmctrl x11-utils imagemagick
  # the real program under Wayland: Weston headless, its screenshooter and debug scopes
  weston
  # a wlroots compositor that offers the idle-inhibit protocol (Weston 10 does not), and its idle watcher
  sway swayidle
  # a virtual display with two monitors (Xorg with the dummy driver, set up by xrandr)
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # a private session bus and a stand-in screen-saver service (Debian's own python3 only)
  dbus python3-dbus python3-gi
  # generator scripts, and the icon font's subsetter
  python3 python3-fonttools
  # the check of the shot log's lines against their schema (Debian's own python3 only)
  python3-jsonschema
  # the detectors that check tags and calibration plates (Debian's own python3 only)
  python3-apriltag python3-opencv python3-numpy
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # node and npm may come from elsewhere on a developer machine: keep those if they answer.
  filtered=()
  for p in "${missing[@]}"; do
    case "$p" in
      nodejs) command -v node >/dev/null || filtered+=("$p") ;;
      npm) command -v npm >/dev/null || filtered+=("$p") ;;
      *) filtered+=("$p") ;;
    esac
  done
  if [ ${#filtered[@]} -gt 0 ]; then
    echo "setup: installing ${filtered[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq -o DPkg::Lock::Timeout=900
    apt-get install -y -qq -o DPkg::Lock::Timeout=900 --no-install-recommends "${filtered[@]}" >/dev/null
  fi
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.setup-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
