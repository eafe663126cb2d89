# End-to-end tests that make the app reach for the network on its own (random addresses,
# scans, multicast): each file runs in a fresh network namespace holding only a loopback
# interface, so nothing it does can leave this machine. The window, its DevTools endpoint and
# Xvfb all live inside the namespace.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/e2e"
shopt -s nullglob
tests=(isolated/*.test.ts)
if [ "${#tests[@]}" -eq 0 ]; then
  echo "e2e-isolated: no tests"
  exit 0
fi
# Without root, a user namespace grants the right to make the network namespace.
unshare_flags=(--net)
[ "$(id -u)" -eq 0 ] || unshare_flags=(--map-root-user --net)
for test in "${tests[@]}"; do
  echo "e2e-isolated: $test"
  LUMENO_BINARY="${LUMENO_BINARY:-$root/build/bin/sentrova-desktop}" \
    unshare "${unshare_flags[@]}" env -u DISPLAY -u WAYLAND_DISPLAY bash -c \
    'ip link set lo up && exec node --import tsx --test --test-concurrency=1 "$1"' _ "$test"
done
