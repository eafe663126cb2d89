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
# Screens that look for appliances on the LAN multicast and probe on their own, so the tests run
# in a network namespace of their own holding only loopback (the stand-ins listen there). A
# display or session bus from outside would be reached through abstract sockets of the outer
# namespace; the tests start their own.
unshare_flags=(--net)
[ "$(id -u)" -eq 0 ] || unshare_flags=(--map-root-user --net)
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  LUMENO_BINARY="${LUMENO_BINARY:-$root/build/bin/sentrova-desktop}" \
  unshare "${unshare_flags[@]}" bash -c 'ip link set lo up && exec node --import tsx --test --test-concurrency=1 "$@"' _ "${tests[@]}"
