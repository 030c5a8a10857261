#!/usr/bin/env bash
# What the page keeps from rounds of a shooting day, in Chromium: DOM nodes, event listeners,
# documents, JavaScript heap and timeline entries after garbage collection, block by block.
# Usage: bench/page-retention.sh [rounds (30)] [rounds per block (5)]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f dist-web/index.html ]; then
  echo "bench/page-retention.sh: dist-web/ does not exist; run \`npm run build\` first" >&2
  exit 1
fi
node bench/pageRetention.mjs "$@"
