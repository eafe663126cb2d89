# Every benchmark, short: one table of ratios against their goals. A figure past its goal
# never fails this step (shared, noisy machines); a benchmark that cannot run does.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/bench/all" --short
