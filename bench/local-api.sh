#!/usr/bin/env bash
# LocalApiRequest through the window against the page's own XHR (1 KiB and 8 MiB answers).
# Needs a build with the window (scripts/build). Usage: bench/local-api.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/e2e/node_modules/.bin/tsx" "$root/bench/local-api.ts" "$@"
