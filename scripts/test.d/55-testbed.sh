# Stand-in services (identity server, cloud, TURN, update site, simulated appliance): their own tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/testbed"
npm test
