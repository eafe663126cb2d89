# libFuzzer runs of the parsers that read outside input beyond the LAN ones of 30-lan.sh: the
# HLS playlist rewrite, the bridge's request line and headers, the update manifest, the update
# package's zip extraction and AesCbcDecrypt's input. A few seconds each by default;
# LUMENO_FUZZ_LONG=1 runs each for ten minutes, LUMENO_PARSER_FUZZ_SECONDS sets any length.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fuzz_build=${LUMENO_FUZZ_BUILD_DIR:-$root/build-fuzz}
fuzz_seconds=${LUMENO_PARSER_FUZZ_SECONDS:-4}
[ "${LUMENO_FUZZ_LONG:-}" = 1 ] && fuzz_seconds=600

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# target name, seed folder
targets=(
  "relay_fuzz_playlist native/relay/fuzz/seeds/playlist"
  "relay_fuzz_request_head native/relay/fuzz/seeds/request_head"
  "update_fuzz_manifest native/update/fuzz/seeds/manifest"
  "update_fuzz_zip native/update/fuzz/seeds/zip"
  "app_fuzz_aes_cbc native/app/fuzz/seeds/aes_cbc"
)

CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMENO_FUZZ=ON -DLUMENO_BUILD_APP=OFF >/dev/null
names=()
for entry in "${targets[@]}"; do names+=("${entry%% *}"); done
ninja -C "$fuzz_build" -j2 "${names[@]}" >/dev/null

echo "35-fuzz: ${#targets[@]} parsers, ${fuzz_seconds}s each"
for entry in "${targets[@]}"; do
  target=${entry%% *}
  seeds=$root/${entry#* }
  mkdir -p "$work/corpus-$target"
  "$fuzz_build/bin/$target" -max_total_time="$fuzz_seconds" -timeout=5 -rss_limit_mb=1024 \
    -print_final_stats=1 "$work/corpus-$target" "$seeds" >"$work/$target.log" 2>&1 ||
    { tail -40 "$work/$target.log" >&2; echo "35-fuzz: FAIL: $target" >&2; exit 1; }
  echo "35-fuzz: $target: $(grep -m1 'stat::number_of_executed_units' "$work/$target.log")"
done
echo "35-fuzz: ok"
