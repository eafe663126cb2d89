#!/usr/bin/env bash
# The link to an appliance on both roads (bench/link.ts), inside a private network namespace
# with a LAN of its own and no route out: the cloud road gathers WebRTC candidates.
# Needs root and a build with the window (scripts/build). Usage: bench/link.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "bench/link.sh: needs root to make a private network namespace" >&2
  exit 1
fi
ns=lumeno-bench-link$$
# shellcheck source=../scripts/lib/lan-netns.sh
source "$root/scripts/lib/lan-netns.sh"
lan_netns "$ns" 10.78.0
# The window starts its own display and session bus inside: outer ones are out of reach there.
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS LUMENO_NETNS_LAN=10.78.0 \
  ip netns exec "$ns" "$root/e2e/node_modules/.bin/tsx" "$root/bench/link.ts" "$@"
