# End-to-end tests: the real window (under Xvfb when there is no display) driven through its
# DevTools endpoint. Screenshots land in artifacts/e2e/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/e2e"
shopt -s nullglob
tests=(tests/*.test.ts)
if [ "${#tests[@]}" -eq 0 ]; then
  echo "e2e: no tests"
  exit 0
fi
LUMENO_BINARY="${LUMENO_BINARY:-$root/build/bin/sentrova-desktop}" \
  node --import tsx --test --test-concurrency=1 "${tests[@]}"
