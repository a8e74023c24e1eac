#!/usr/bin/env bash
# Installs what the build needs, builds, and makes a page of the sample folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/packages.sh"
# shellcheck disable=SC2086
apt_install $BUILD_PACKAGES

cmake -S "$top" -B "$top/build" -G Ninja -DBUILD_TESTING=OFF
cmake --build "$top/build"

page="$top/build/sample/index.htm"
XDG_CONFIG_HOME="$top/build/xdg-config" "$top/build/cli/pemtar-cli" -q \
  --all --subfolders --size --created --updated --names name --links relative \
  --title "Quorvane sample" -o "$page" "$top/examples/sample"
echo "The sample page is at $page"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  xdg-open "$page" >/dev/null 2>&1 || true
  # The window finds its thumbnails' worker beside it once installed; here it is told.
  [ -x "$top/build/src/app/pemtar" ] &&
    PEMTAR_THUMBNAILER="$top/build/lib/pemtar/pemtar-thumbnailer" "$top/build/src/app/pemtar" &
fi
