#!/usr/bin/env bash
# Front end: types, lint, formatting and unit tests.
set -euo pipefail
cd "$(dirname "$0")/../../frontend"
npx tsc --noEmit
npx eslint src
npx prettier --check src
npx vitest run
