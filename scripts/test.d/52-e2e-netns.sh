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
cleanup() { ip netns del "$ns" 2>/dev/null || true; }
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
# The LAN: a veth pair inside the namespace; this end carries the computer's and the
# appliances' addresses.
ip -n "$ns" link add lan0 type veth peer name lan1
ip -n "$ns" addr add 10.77.0.1/24 dev lan0
ip -n "$ns" addr add 10.77.0.2/24 dev lan0
ip -n "$ns" link set lan1 up
ip -n "$ns" link set lan0 up

cd "$root/e2e"
# A display from outside would be reached through its abstract socket, which belongs to the
# outer namespace: the window would wait on it forever. The tests start their own Xvfb inside.
# The same holds for a session bus on an abstract address; the tests bring their own.
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  LUMENO_BINARY="${LUMENO_BINARY:-$root/build/bin/sentrova-desktop}" \
  LUMENO_NETNS_LAN=10.77.0 \
  ip netns exec "$ns" node --import tsx --test --test-concurrency=1 netns/*.test.ts
