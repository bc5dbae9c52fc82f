#!/usr/bin/env bash
# Installs the built program into a temporary prefix and checks that the
# program, its desktop entry, its icons and its AppStream metadata land
# where desktops look for them, and that the metadata files are valid.
#
#   check_install.sh BUILD_DIR APP_ID VERSION SIZE...
set -euo pipefail
build_dir=$1 app_id=$2 version=$3
shift 3
sizes=("$@")

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

check "program installed as bin/quorvane" test -x "$prefix/bin/quorvane"

desktop=$prefix/share/applications/$app_id.desktop
check "desktop entry present" test -f "$desktop"
check "desktop entry valid" desktop-file-validate "$desktop"
check "desktop entry names Quorvane" grep -qx 'Name=Quorvane' "$desktop"
check "desktop entry names the icon" grep -qx "Icon=$app_id" "$desktop"
check "desktop entry starts the program" grep -qx 'Exec=quorvane' "$desktop"

metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
check "AppStream metadata present" test -f "$metainfo"
check "AppStream metadata valid" appstreamcli validate --no-net "$metainfo"
check "AppStream metadata carries version $version" \
  grep -q "<release version=\"$version\"" "$metainfo"
check "AppStream metadata launches the desktop entry" \
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"

icon_count=0
for size in "${sizes[@]}"; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  check "icon ${size}x${size} present" test -f "$icon"
  [ -f "$icon" ] || continue
  icon_count=$((icon_count + 1))
  # PNG signature, then IHDR's width and height as big-endian words.
  header=$(od -An -tx1 -N26 "$icon" | tr -d ' \n')
  check "icon ${size}x${size} is a PNG" test "${header:0:16}" = 89504e470d0a1a0a
  check "icon ${size}x${size} has its size" \
    test "$((16#${header:32:8}))x$((16#${header:40:8}))" = "${size}x${size}"
  # Colour type 6: RGBA, so the rounded corners stay transparent.
  check "icon ${size}x${size} has an alpha channel" test "${header:50:2}" = 06
done
check "nine icon sizes installed" test "$icon_count" -eq 9

if [ "$failures" -ne 0 ]; then
  echo "$failures install check(s) failed"
  exit 1
fi
echo "all install checks passed"
