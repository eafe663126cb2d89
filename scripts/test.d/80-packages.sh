# Packages: builds the Debian package and the portable zip, checks them (desktop-file-validate,
# appstreamcli, lintian), installs the .deb from its file with its dependencies from Debian,
# starts the installed program from its desktop entry's command under Xvfb, then purges it and
# checks that no file of it is left. The install is system-wide: it is always purged on the way
# out, and a copy installed before this step is left alone (the step refuses to run).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
pkg=sentrova-desktop
app_id=com.sentrova.lumeno

ninja -C "$build" packages
shopt -s nullglob
debs=("$build"/packages/${pkg}_*.deb)
zips=("$build"/packages/${pkg}-*-linux-x86_64.zip)
[ "${#debs[@]}" -eq 1 ] || { echo "packages: expected one .deb, found ${#debs[@]}" >&2; exit 1; }
deb=${debs[0]}

echo "packages: portable zip"
build_number=$(jq -r .build "$root/frontend/config/brand.json")
zip=$(printf '%s\n' "${zips[@]}" | grep -- "-$build_number-linux" | head -n 1)
[ -n "$zip" ] || { echo "packages: no portable zip of build $build_number" >&2; exit 1; }
(cd "$(dirname "$zip")" && sha256sum --check --quiet "$(basename "$zip").sha256")
entries=$(unzip -Z1 "$zip")
[ "$entries" = "$pkg" ] || { echo "packages: the zip must hold only $pkg, holds: $entries" >&2; exit 1; }

echo "packages: desktop entry, metadata, lintian"
desktop-file-validate "$root/packaging/$app_id.desktop"
appstreamcli validate --no-net "$build/packaging/$app_id.metainfo.xml"
lintian --fail-on error "$deb"
dpkg-deb --field "$deb" Depends

if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
  echo "packages: $pkg is already installed on this machine; not touching it" >&2
  exit 1
fi
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
purge() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq "$pkg" >/dev/null 2>&1 || true; }
trap purge EXIT

echo "packages: install $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
mapfile -t owned < <(dpkg -L "$pkg")
entry=/usr/share/applications/$app_id.desktop
[ -f "$entry" ] || { echo "packages: $entry was not installed" >&2; exit 1; }
(cd "$root/e2e" && node --import tsx tools/start-installed.ts "$entry")

echo "packages: purge"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq "$pkg" >/dev/null
trap - EXIT
left=()
for f in "${owned[@]}"; do
  # Shared folders (/usr/bin, the icon theme) stay; anything that was ours must be gone.
  if [ -e "$f" ] && { [ ! -d "$f" ] || [[ "$f" == *"$pkg"* || "$f" == *"$app_id"* ]]; }; then
    left+=("$f")
  fi
done
if [ "${#left[@]}" -gt 0 ]; then
  echo "packages: left behind after purge: ${left[*]}" >&2
  exit 1
fi
echo "packages: installed, started from its menu entry and purged without leftovers (${#owned[@]} paths)"
