#!/bin/sh
# Runs atspi_read.py in an X server and on a session bus of its own, with a
# profile of its own. Without the tools it needs it says which and is
# skipped (status 77).
set -u
pemtar="$1"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in xvfb-run dbus-run-session xdotool /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "skipped: python3-pyatspi is not installed"
  exit 77
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/runtime" "$home/sample"
chmod 700 "$home/runtime"
: > "$home/sample/a.jpg"
exec env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 \
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  xvfb-run -a dbus-run-session -- /usr/bin/python3 "$here/atspi_read.py" "$pemtar" "$home/sample"
