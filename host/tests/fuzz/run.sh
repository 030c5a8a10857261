#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) into
# build-fuzz/ and runs each briefly; any crash or broken invariant fails the run.
# FUZZ_SECONDS sets the time per target (default 20); FUZZ_TARGETS runs only those named
# (default: content bridge devices osc http).
set -euo pipefail
cd "$(dirname "$0")/../../.."
here=host/tests/fuzz
out=build-fuzz
seconds=${FUZZ_SECONDS:-20}
mkdir -p "$out"

cxx="clang++ -std=c++20 -Ihost/src -Ibuild/generated"

# Whether $1 must be made again: it is missing, or one of the files after it is newer.
stale() {
  local target=$1
  shift
  [ -e "$target" ] || return 0
  for dep in "$@"; do [ "$dep" -nt "$target" ] && return 0; done
  return 1
}

# Whether the program $1, built from the C++ sources after it, must be built again: also when
# any header those sources include (as the compiler lists them) or this script has changed.
stale_build() {
  local target=$1
  shift
  local read
  read=$($cxx -MM "$@" | sed -e 's/^[^:]*://' -e 's/\\$//') || return 0
  # shellcheck disable=SC2086
  stale "$target" "$0" $read
}
fuzz="$cxx -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"
fixtures=$(find host/tests/fixtures/content -type f)

if stale_build "$out/make_content_table" host/tools/make_content_table.cpp; then
  $cxx -O1 host/tools/make_content_table.cpp -lbrotlienc -o "$out/make_content_table"
fi
# shellcheck disable=SC2086
if stale "$out/fixture_table.cpp" "$out/make_content_table" $fixtures; then
  "$out/make_content_table" host/tests/fixtures/content "$out/fixture_table.cpp" fixture_table
fi
content_sources=(host/src/content/rules.cpp host/src/content/table.cpp host/src/content/request_handler.cpp)
if stale_build "$out/content_fuzz" "$here/content_fuzz.cpp" "${content_sources[@]}" "$out/fixture_table.cpp"; then
  echo "fuzz: building content_fuzz"
  $fuzz "$here/content_fuzz.cpp" "${content_sources[@]}" "$out/fixture_table.cpp" -lbrotlidec -o "$out/content_fuzz"
fi
# The core's parsers read the plate values' headers that the host build generates (build/).
core_sources=(host/src/app/values.cpp host/src/app/command.cpp host/src/app/plate.cpp host/src/app/in_quotes.cpp)
# The bridge reads the page's reports with them: its plate record and what it drew.
bridge_sources=(host/src/bridge/bridge.cpp host/src/record/drawn.cpp "${core_sources[@]}")
if stale_build "$out/bridge_fuzz" "$here/bridge_fuzz.cpp" "${bridge_sources[@]}"; then
  echo "fuzz: building bridge_fuzz"
  $fuzz "$here/bridge_fuzz.cpp" "${bridge_sources[@]}" -o "$out/bridge_fuzz"
fi
# A device's messages: the bridge's operations, its screen and the plate record; and the
# protocol its socket offers.
devices_sources=(host/src/devices/device_message.cpp host/src/devices/screen.cpp host/src/devices/offered_protocol.cpp
                 "${bridge_sources[@]}")
if stale_build "$out/devices_fuzz" "$here/devices_fuzz.cpp" "${devices_sources[@]}"; then
  echo "fuzz: building devices_fuzz"
  $fuzz "$here/devices_fuzz.cpp" "${devices_sources[@]}" -o "$out/devices_fuzz"
fi
osc_sources=(host/src/control/osc_address.cpp host/src/control/osc_pattern.cpp host/src/control/osc_request.cpp host/src/control/osc_frames.cpp host/src/control/refusal_line.cpp "${core_sources[@]}")
if stale_build "$out/osc_fuzz" "$here/osc_fuzz.cpp" "${osc_sources[@]}"; then
  echo "fuzz: building osc_fuzz"
  $fuzz "$here/osc_fuzz.cpp" "${osc_sources[@]}" -llo -o "$out/osc_fuzz"
fi
http_sources=(host/src/control/http_policy.cpp host/src/control/state_update.cpp host/src/control/signing.cpp host/src/control/sessions.cpp
              "${core_sources[@]}")
# The signatures' SHA-256 and HMAC are GLib's.
read -r -a glib_cflags <<<"$(pkg-config --cflags glib-2.0)"
read -r -a glib_libs <<<"$(pkg-config --libs glib-2.0)"
if stale_build "$out/http_fuzz" "${glib_cflags[@]}" "$here/http_fuzz.cpp" "${http_sources[@]}"; then
  echo "fuzz: building http_fuzz"
  $fuzz "${glib_cflags[@]}" "$here/http_fuzz.cpp" "${http_sources[@]}" "${glib_libs[@]}" -o "$out/http_fuzz"
fi

for target in ${FUZZ_TARGETS:-content bridge devices osc http}; do
  corpus="$out/corpus-$target"
  mkdir -p "$corpus"
  echo "fuzz: ${target}_fuzz for ${seconds}s"
  "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$out/${target}-" "$corpus" "$here/seeds/$target" 2>"$out/$target.log" ||
    { tail -n 40 "$out/$target.log" >&2; echo "fuzz: ${target}_fuzz failed (log: $out/$target.log)" >&2; exit 1; }
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$out/$target.log" | sed "s/^/fuzz: $target /"
done
