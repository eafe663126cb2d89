#!/usr/bin/env bash
# Compiles a brand source (brand/<name>.json, default "sentrova") into the record that the
# executable embeds: native/app/brand.generated.json. Only string keys are kept; the keys
# the application cannot start without must be present and non-empty.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
name=${1:-sentrova}
src="$root/brand/$name.json"
out="$root/native/app/brand.generated.json"

if [ ! -f "$src" ]; then
  echo "brand.sh: no brand source $src" >&2
  exit 1
fi
command -v jq >/dev/null || { echo "brand.sh: jq is required (apt-get install jq)" >&2; exit 1; }

if ! jq -e 'type == "object"' "$src" >/dev/null 2>&1; then
  echo "brand.sh: $src is not a JSON object" >&2
  exit 1
fi
for key in appName configDirName userAgent; do
  if ! jq -e --arg k "$key" '(.[$k] | type) == "string" and (.[$k] | length) > 0' "$src" >/dev/null; then
    echo "brand.sh: $src lacks a non-empty string \"$key\"" >&2
    exit 1
  fi
done

tmp=$(mktemp "$out.XXXXXX")
jq --sort-keys 'with_entries(select(.value | type == "string"))' "$src" >"$tmp"
mv "$tmp" "$out"
chmod 0644 "$out"
echo "brand.sh: wrote $out from $src"
