#!/usr/bin/env bash
# Runs every benchmark and prints its table. Figures, not pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
for script in bench/*.sh; do
  [ -x "$script" ] || continue
  printf '\n=== %s ===\n' "$script"
  "$script"
done
