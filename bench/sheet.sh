#!/usr/bin/env bash
# Settings sheet speed in Chromium: frame times while the sheet opens and closes, and the
# delay from a control's press to the first frame that shows its change.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f dist-web/index.html ]; then
  echo "bench/sheet.sh: dist-web/ does not exist; run \`npm run build\` first" >&2
  exit 1
fi
node bench/sheet.mjs "$@"
