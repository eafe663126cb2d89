#!/usr/bin/env bash
# Start-up time and memory of the app against Debian's chromium showing the same front end.
# Needs a build (scripts/build) and the chromium package (apt-get install chromium).
# Usage: bench/startup.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v chromium >/dev/null || { echo "bench: chromium is not installed (apt-get install chromium)" >&2; exit 1; }
exec "$root/e2e/node_modules/.bin/tsx" "$root/bench/startup.ts" "$@"
