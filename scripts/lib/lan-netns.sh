# Sourced by the steps and benchmarks that need a LAN without a route out.
# lan_netns NAME PREFIX makes the network namespace NAME holding loopback and a veth pair whose
# near end carries PREFIX.1 (this computer) and PREFIX.2 (the first appliance), and deletes it
# when the calling script exits.
lan_netns() {
  local ns=$1 prefix=$2
  # shellcheck disable=SC2064 # the name is fixed now, on purpose
  trap "ip netns del '$ns' 2>/dev/null || true" EXIT
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip -n "$ns" link add lan0 type veth peer name lan1
  ip -n "$ns" addr add "$prefix.1/24" dev lan0
  ip -n "$ns" addr add "$prefix.2/24" dev lan0
  ip -n "$ns" link set lan1 up
  ip -n "$ns" link set lan0 up
}
