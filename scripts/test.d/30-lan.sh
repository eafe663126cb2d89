# LAN discovery end to end: a real mDNS responder and a scanned subnet, each inside network
# namespaces created here (veth pairs, default routes into them, nothing leaves), then short
# fuzz runs of the packet and scan-target parsers.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${LUMENO_BUILD_DIR:-$root/build}
fuzz_build=${LUMENO_FUZZ_BUILD_DIR:-$root/build-fuzz}
fuzz_seconds=${LUMENO_FUZZ_SECONDS:-20}
tool=$build/bin/lan_tool

work=$(mktemp -d)
tag=lan$$
ns_responder=${tag}r ns_browser=${tag}b ns_empty=${tag}e ns_scanner=${tag}s ns_hosts=${tag}h
namespaces=()
pids=()

cleanup() {
  for pid in "${pids[@]+"${pids[@]}"}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]+"${pids[@]}"}"; do wait "$pid" 2>/dev/null || true; done
  for ns in "${namespaces[@]+"${namespaces[@]}"}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "30-lan: FAIL: $*" >&2
  exit 1
}

# check <json> <node expression over d> <description>
check() {
  node -e 'const d = JSON.parse(process.argv[1]); if (!(eval(process.argv[2]))) process.exit(1);' "$1" "$2" ||
    fail "$3: got $1"
}

new_ns() {
  ip netns add "$1"
  namespaces+=("$1")
  ip -n "$1" link set lo up
}

# link <nsA> <ifA> <addrA> <nsB> <ifB> <addrB>
link() {
  ip link add "$2" netns "$1" type veth peer name "$5" netns "$4"
  ip -n "$1" addr add "$3" dev "$2"
  ip -n "$4" addr add "$6" dev "$5"
  ip -n "$1" link set "$2" up
  ip -n "$4" link set "$5" up
}

now_ms() { date +%s%3N; }

namespace_tests() {
  echo "30-lan: mDNS browse against avahi-daemon"
  new_ns "$ns_responder"
  new_ns "$ns_browser"
  link "$ns_responder" vresp 10.231.0.1/24 "$ns_browser" vbrow 10.231.0.2/24
  ip -n "$ns_responder" route add default dev vresp
  ip -n "$ns_browser" route add default dev vbrow

  cat >"$work/avahi.conf" <<'EOF'
[server]
host-name=sentrova-test
domain-name=local
use-ipv4=yes
use-ipv6=no
enable-dbus=no
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no
[reflector]
enable-reflector=no
EOF
  cat >"$work/appliance.service" <<'EOF'
<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group>
  <name>Lobby Appliance</name>
  <service>
    <type>_mqtt._tcp</type>
    <port>1883</port>
    <txt-record>serial=SN-TEST-4711</txt-record>
    <txt-record>model="X1"</txt-record>
    <txt-record>flag</txt-record>
  </service>
</service-group>
EOF
  # ip netns exec gives the daemon its own mount namespace: private services folder and /run.
  ip netns exec "$ns_responder" sh -c '
    mount -t tmpfs tmpfs /etc/avahi/services && cp "$1" /etc/avahi/services/ &&
    mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon &&
    exec avahi-daemon -f "$2" --no-drop-root --no-chroot --no-rlimits' \
    sh "$work/appliance.service" "$work/avahi.conf" >"$work/avahi.log" 2>&1 &
  pids+=($!)

  local out="[]" started elapsed attempt
  for attempt in 1 2 3 4; do
    started=$(now_ms)
    out=$(ip netns exec "$ns_browser" "$tool" discover 2500 2>"$work/discover.log")
    elapsed=$(($(now_ms) - started))
    [ "$out" != "[]" ] && break
    echo "30-lan: attempt $attempt found nothing yet"
  done
  [ "$out" != "[]" ] || { cat "$work/avahi.log" >&2; fail "avahi's appliance was not found"; }
  echo "30-lan: found $out"
  check "$out" 'd.length === 1' "one device"
  check "$out" 'd[0].name === "Lobby Appliance" && d[0].host === "sentrova-test.local" && d[0].port === 1883' \
    "name, host and port from PTR and SRV"
  check "$out" 'JSON.stringify(d[0].addresses) === JSON.stringify(["10.231.0.1"])' "the responder's address"
  check "$out" 'JSON.stringify(d[0].txt) === JSON.stringify({model: "X1", serial: "SN-TEST-4711"})' "TXT data"
  [ "$elapsed" -ge 2500 ] || fail "the browse ended after ${elapsed} ms, before its 2500 ms time-out"
  grep -q 'INFO | DiscoverLocalDevices: 1 device(s) in 2500ms over 2 socket(s) \[Lobby Appliance@10.231.0.1\]' \
    "$work/discover.log" || fail "log line: $(cat "$work/discover.log")"

  echo "30-lan: mDNS browse without a usable interface falls back and finds nothing"
  new_ns "$ns_empty"
  out=$(ip netns exec "$ns_empty" "$tool" discover 600 2>"$work/empty.log")
  [ "$out" = "[]" ] || fail "expected an empty list, got $out"
  grep -q 'DiscoverLocalDevices: 0 device(s) in 600ms over [12] socket(s) \[\]' "$work/empty.log" ||
    fail "log line: $(cat "$work/empty.log")"

  echo "30-lan: /24 scan with three appliances, the rest silent"
  new_ns "$ns_scanner"
  new_ns "$ns_hosts"
  link "$ns_scanner" vscan 10.232.0.1/30 "$ns_hosts" vhosts 10.232.0.2/30
  ip -n "$ns_scanner" route add default via 10.232.0.2
  # The hosts namespace does not forward: packets for the other addresses vanish without answer.
  for host in 10 20 30; do ip -n "$ns_hosts" addr add "10.77.0.$host/32" dev lo; done
  ip netns exec "$ns_hosts" "$tool" serve 10.77.0.10 10.77.0.20 10.77.0.30 >"$work/serve.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -q serving "$work/serve.log" && break; sleep 0.1; done
  out=$(ip netns exec "$ns_scanner" "$tool" scan 10.77.0.0/24 1500 2>"$work/scan.log")
  check "$out" 'JSON.stringify(d.map((x) => x.host)) === JSON.stringify(["10.77.0.10", "10.77.0.20", "10.77.0.30"])' \
    "the three appliances in host order"
  check "$out" 'd.every((x) => x.port === 80 && x.txt.probe === "http" && x.name === "Appliance at " + x.host)' \
    "scan records"
  grep -q 'subnet scan: 10.77.0.0/24 → 254 host(s)' "$work/scan.log" || fail "log: $(cat "$work/scan.log")"
  grep -q 'subnet scan: 10.77.0.0/24 → 3 appliance(s)' "$work/scan.log" || fail "log: $(cat "$work/scan.log")"
  echo "30-lan: benchmark: $(grep '^scan of' "$work/scan.log") (goal: at most 2.2x)"
  out=$(ip netns exec "$ns_scanner" "$tool" scan " 10.77.0.40-41 " 300 2>/dev/null)
  [ "$out" = "null" ] || fail "a scan where nothing answers gives null, got $out"
  if out=$(ip netns exec "$ns_scanner" "$tool" scan 10.77.0.0/21 300 2>&1); then fail "a /21 was scanned"; fi
  [ "$out" = "subnet too large — /22 (1024 addresses) is the maximum" ] || fail "refusal text: $out"
}

fuzz_runs() {
  echo "30-lan: fuzzing the packet ingest and the scan target parser (${fuzz_seconds}s each)"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMENO_FUZZ=ON -DLUMENO_BUILD_APP=OFF >/dev/null
  ninja -C "$fuzz_build" -j2 lan_fuzz_ingest lan_fuzz_scan_target >/dev/null
  local target
  for target in ingest scan_target; do
    mkdir -p "$work/corpus-$target"
    "$fuzz_build/bin/lan_fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=5 -rss_limit_mb=1024 \
      -print_final_stats=1 "$work/corpus-$target" "$root/native/lan/fuzz/seeds/$target" \
      >"$work/fuzz-$target.log" 2>&1 || { tail -40 "$work/fuzz-$target.log" >&2; fail "fuzzer $target"; }
    echo "30-lan: fuzz $target: $(grep -m1 'stat::number_of_executed_units' "$work/fuzz-$target.log")"
  done
}

[ -x "$tool" ] || fail "$tool is missing (run scripts/build first)"
echo "30-lan: benchmark: $("$build/bin/lan_ingest_bench" | tr '\n' ' ')"

if ip netns add "${tag}probe" 2>/dev/null; then
  ip netns del "${tag}probe"
  namespace_tests
else
  echo "30-lan: SKIP namespace tests: creating a network namespace is not permitted here (needs root)"
fi

fuzz_runs
echo "30-lan: ok"
