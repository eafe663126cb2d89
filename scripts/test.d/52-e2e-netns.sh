# End-to-end tests of the link to appliances, inside a private network namespace: the
# stand-ins, the appliances' LAN addresses, the window and the test process all live there,
# with no route out. The test process must run inside too, or the window's DevTools endpoint on
# the namespace's loopback is out of its reach. Needs root (as the test command runs in CI).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "e2e-netns: skipped (needs root to create a network namespace)"
  exit 0
fi
ns=lumeno-link$$
# shellcheck source=../lib/lan-netns.sh
source "$root/scripts/lib/lan-netns.sh"
lan_netns "$ns" 10.77.0

cd "$root/e2e"
# A display from outside would be reached through its abstract socket, which belongs to the
# outer namespace: the window would wait on it forever. The tests start their own Xvfb inside.
# The same holds for a session bus on an abstract address; the tests bring their own.
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  LUMENO_BINARY="${LUMENO_BINARY:-$root/build/bin/sentrova-desktop}" \
  LUMENO_NETNS_LAN=10.77.0 \
  ip netns exec "$ns" node --import tsx --test --test-concurrency=1 netns/*.test.ts
