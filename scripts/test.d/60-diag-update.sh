# Log ring push cost with a full ring against an empty one (a printed ratio, never a pass/fail).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$root/build/bin/diag_bench"
if [ -x "$bench" ]; then
  "$bench" --benchmark_min_time=0.05 2>&1 | grep "goLogPush"
fi
