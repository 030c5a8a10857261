#!/usr/bin/env bash
# Builds everything and runs every test: interface unit tests, host unit tests (plain and
# with sanitizers), fuzzers briefly, browser end-to-end tests and the real program under a
# virtual display. Stops at the first failing group.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

section() { printf '\n=== %s ===\n' "$*"; }

section "build"
make --no-print-directory web host
cmake --build build --target package e2e-helpers

section "interface: types"
npx tsc --noEmit -p .

section "interface: unit tests"
npx vitest run

section "host: unit tests"
ctest --test-dir build --output-on-failure -j "$jobs"

section "host: unit tests with address and undefined-behaviour sanitizers"
cmake -S host -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLORA_SANITIZE=ON -DQUILLORA_UNIT_TESTS_ONLY=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

section "host: fuzzing (brief)"
if [ ! -x host/tests/fuzz/run.sh ]; then
  echo "host/tests/fuzz/run.sh is not executable: the fuzzers cannot run" >&2
  exit 1
fi
host/tests/fuzz/run.sh

section "end to end: browser and real program"
tools/with-display.sh npx vitest run --config e2e/vitest.config.ts
