# Relay figures: HLS bridge throughput and memory against direct loopback GETs, conference
# tunnel throughput against a raw loopback copy. Prints ratios; fails only if the run fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/build/bin/relay_bench"
