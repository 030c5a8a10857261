#!/usr/bin/env bash
# Content store speed: lookup plus decompression of every entry of the table built from
# dist-web, and the request handler for "/" and for a miss that falls back to the start
# page. Builds an optimised, GTK-free copy of the core in build-bench-content/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -d dist-web ]; then
  echo "bench/content.sh: dist-web/ does not exist; run \`npm run build\` first" >&2
  exit 1
fi
cmake -S host -B build-bench-content -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLORA_UNIT_TESTS_ONLY=ON -DQUILLORA_BENCH=ON >/dev/null
log=build-bench-content/build.log
cmake --build build-bench-content -j 2 --target quillora_content_bench >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
build-bench-content/bench-content/quillora_content_bench --benchmark_min_time=0.2 --benchmark_counters_tabular=true "$@"
