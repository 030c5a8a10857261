#!/usr/bin/env bash
# Longer fuzzing than the test run's brief one: each libFuzzer target for FUZZ_SECONDS (600 by
# default) on the corpus kept in build-fuzz/, then per target the inputs executed and the
# coverage (edges and features) at the start and at the end. CPU-heavy: run it under
# `nice -n 19` on a shared machine. FUZZ_TARGETS names the targets (default: all four).
set -euo pipefail
cd "$(dirname "$0")/.."
export FUZZ_SECONDS=${FUZZ_SECONDS:-600}
host/tests/fuzz/run.sh >/dev/null
printf 'fuzzing, %s s per target (corpus kept in build-fuzz/corpus-*)\n' "$FUZZ_SECONDS"
printf '%-8s %12s %8s %18s %20s %8s %8s\n' target executions 'exec/s' 'edges start->end' 'features start->end' corpus 'new'
for target in ${FUZZ_TARGETS:-content bridge osc http}; do
  log=build-fuzz/$target.log
  stat_of() { sed -n "s/^stat::$1: *//p" "$log"; }
  # "#N INITED cov: E ft: F corp: C/..." once the corpus is loaded, "#N DONE ..." at the end.
  field() { grep -E "^#[0-9]+[[:space:]]+$1 " "$log" | tail -n 1 | sed -E "s/.* $2: ([0-9]+).*/\1/"; }
  printf '%-8s %12s %8s %18s %20s %8s %8s\n' "$target" "$(stat_of number_of_executed_units)" "$(stat_of average_exec_per_sec)" \
    "$(field INITED cov) -> $(field DONE cov)" "$(field INITED ft) -> $(field DONE ft)" \
    "$(grep -E '^#[0-9]+[[:space:]]+DONE ' "$log" | sed -E 's/.* corp: ([0-9]+)\/.*/\1/')" "$(stat_of new_units_added)"
done
