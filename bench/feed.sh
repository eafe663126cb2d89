#!/usr/bin/env bash
# Frame times of the events page scrolling 5,000 feed entries in the window.
# Needs a build with the window (scripts/build). Usage: bench/feed.sh [passes]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/e2e/node_modules/.bin/tsx" "$root/bench/feed.ts" "$@"
