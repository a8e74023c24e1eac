#!/bin/sh
# Runs a test program on a session bus of its own, with the profile, data and
# runtime folders in a fresh temporary folder, so that nothing reaches the
# user's own bus or settings. The bus takes its service files from that data
# folder only. The suite NoSessionBus runs with no bus at all.
set -eu
for argument; do
  case $argument in --gtest_list_tests) exec "$@" ;; esac
done

home=$(mktemp -d "${TMPDIR:-/tmp}/pemtar-automation-XXXXXX")
trap 'rm -rf "$home"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -p "$home/config" "$home/data/dbus-1/services" "$home/runtime"
chmod 700 "$home/runtime"
# The bus starts programs with its own environment, so all of it is set first.
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

for argument; do
  case $argument in --gtest_filter=NoSessionBus.*) "$@"; exit ;; esac
done

cat >"$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$home</listen>
  <servicedir>$home/data/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# The bus and the programs it starts write to a log of their own: a program
# left running must not hold the test's output open. The log is shown when
# the test fails.
status=0
dbus-run-session --config-file="$home/bus.conf" -- sh -c 'exec "$@" >&3 2>&4 3>&- 4>&-' sh "$@" \
  3>&1 4>&2 >"$home/bus.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- the bus and the programs it started:" >&2
  cat "$home/bus.log" >&2
fi
exit "$status"
