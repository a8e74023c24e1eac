# Debian 12 packages, sourced by setup-and-run.sh and test.sh.
BUILD_PACKAGES="g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  libheif-dev libwebp-dev qt6-image-formats-plugins libexiv2-dev libtag1-dev
  fonts-ipafont-gothic xdg-utils dpkg-dev librsvg2-bin ffmpeg fluidsynth
  timgm6mb-soundfont"
TEST_PACKAGES="googletest bindfs fuse3 libgtest-dev dbus dbus-bin libglib2.0-bin python3-dbus tidy chromium firefox-esr
  desktop-file-utils dpkg-dev file lintian appstream qt6-translations-l10n
  libvips-tools libheif-examples time ffmpeg fluidsynth timgm6mb-soundfont clang libclang-rt-dev locales libc-l10n strace
  libimage-exiftool-perl tree xvfb xauth xdotool at-spi2-core python3-pyatspi debootstrap"
# A Node.js from elsewhere brings its own npm, which Debian's npm conflicts with.
command -v node >/dev/null 2>&1 || TEST_PACKAGES="$TEST_PACKAGES nodejs"
command -v npm >/dev/null 2>&1 || TEST_PACKAGES="$TEST_PACKAGES npm"

apt_install() {
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  # A machine whose package lists are stale or missing cannot find anything.
  $sudo apt-get update -qq || true
  # shellcheck disable=SC2086
  $sudo apt-get install -y --no-install-recommends "$@"
}
