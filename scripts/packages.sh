# Debian 12 packages, sourced by setup-and-run.sh and test.sh.
BUILD_PACKAGES="g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-ipafont-gothic xdg-utils"
TEST_PACKAGES="googletest libgtest-dev dbus dbus-bin libglib2.0-bin python3-dbus tidy chromium
  nodejs npm desktop-file-utils dpkg-dev file"

apt_install() {
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  # A machine whose package lists are stale or missing cannot find anything.
  $sudo apt-get update -qq || true
  # shellcheck disable=SC2086
  $sudo apt-get install -y --no-install-recommends "$@"
}
