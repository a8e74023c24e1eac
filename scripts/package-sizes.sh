#!/bin/sh
# What installing the package takes on a minimal Debian 12 system, as apt
# reports it: a `debootstrap --variant=minbase` chroot, then apt's own dry
# run of each install below, without and with Recommends. Prints the
# README's table. With --most-download MB and --most-installed MB it fails
# when the package without its recommends needs more.
#
#   sudo scripts/package-sizes.sh [--most-download MB] [--most-installed MB] \
#     [--chroot DIR] [--mirror URL] build/pemtar_*.deb
#
# Needs root and debootstrap, and the network the first time. The chroot is
# kept (by default in ~/.cache/pemtar/minbase-bookworm) and its package
# lists refreshed once a day, so later runs take seconds; nothing is ever
# installed into it.
set -eu

chroot_dir="${XDG_CACHE_HOME:-$HOME/.cache}/pemtar/minbase-bookworm"
mirror=http://deb.debian.org/debian
most_download=
most_installed=
while [ $# -gt 0 ]; do
  case "$1" in
    --chroot) chroot_dir=$2; shift 2 ;;
    --mirror) mirror=$2; shift 2 ;;
    --most-download) most_download=$2; shift 2 ;;
    --most-installed) most_installed=$2; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "package-sizes.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: package-sizes.sh [--most-download MB] [--most-installed MB] [--chroot DIR] [--mirror URL] PACKAGE.deb" >&2; exit 2; }
deb=$1
[ -f "$deb" ] || { echo "package-sizes.sh: no such package: $deb" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "package-sizes.sh: needs root, for debootstrap and chroot" >&2; exit 2; }
command -v debootstrap >/dev/null 2>&1 || { echo "package-sizes.sh: needs debootstrap" >&2; exit 2; }

if [ ! -f "$chroot_dir/.pemtar-minbase" ]; then
  rm -rf "$chroot_dir"
  mkdir -p "$chroot_dir"
  echo "package-sizes.sh: making a minbase system in $chroot_dir (a few minutes)" >&2
  debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror" >"$chroot_dir.log" 2>&1 ||
    { tail -20 "$chroot_dir.log" >&2; exit 1; }
  touch "$chroot_dir/.pemtar-minbase"
fi
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2>/dev/null || true
lists="$chroot_dir/var/lib/apt/lists"
if [ -z "$(find "$lists" -maxdepth 1 -name '*_Packages*' -mtime -1 2>/dev/null)" ]; then
  LC_ALL=C chroot "$chroot_dir" apt-get update -qq >&2
fi

name=$(basename "$deb")
cp "$deb" "$chroot_dir/tmp/$name"
trap 'rm -f "$chroot_dir/tmp/$name"' EXIT

# apt's dry run: how many packages, how much to fetch, how much on disk.
# It answers no to its own question, so its status is not looked at. Of
# "Need to get 79.5 MB/80.3 MB", the second is the whole, the package itself
# included, which a user gets from a repository.
measure() {
  LC_ALL=C chroot "$chroot_dir" apt-get install -o DPkg::Lock::Timeout=120 --assume-no "$@" 2>&1 | awk '
    / newly installed/ { packages = $3 }
    /^Need to get / { download = $0; sub(/^Need to get /, "", download); sub(/ of archives.*/, "", download)
                      sub(/^[^\/]*\//, "", download); if (download !~ / /) download = download " MB" }
    /^After this operation, / { installed = $4 " " $5 }
    END { if (download == "" || installed == "") exit 1; print packages "|" download "|" installed }'
}

row() {
  label=$1
  shift
  figures=$(measure "$@") || { echo "package-sizes.sh: apt gave no sizes for: $*" >&2; exit 1; }
  echo "$figures" | awk -F'|' -v label="$label" '{ printf "| %s | %s | %s | %s |\n", label, $1, $2, $3 }'
}

qt="libqt6widgets6 libqt6dbus6"
players="ffmpeg fluidsynth timgm6mb-soundfont"
echo "| Installing | Packages | Download | Installed |"
echo "|---|---:|---:|---:|"
row "Qt's own libraries (\`$qt\`), no recommends" --no-install-recommends $qt
row "Qt's own libraries with their recommends" $qt
bare=$(measure --no-install-recommends "/tmp/$name") || { echo "package-sizes.sh: apt gave no sizes for $name" >&2; exit 1; }
echo "$bare" | awk -F'|' '{ printf "| `pemtar` with `--no-install-recommends` | %s | %s | %s |\n", $1, $2, $3 }'
row "\`pemtar\` with its recommends" "/tmp/$name"
row "the players' tools, no recommends" --no-install-recommends $players
row "the players' tools with their recommends" $players

if [ -n "$most_download$most_installed" ]; then
  # apt writes kB, MB or GB, in powers of ten.
  echo "$bare" | awk -F'|' -v most_d="${most_download:-1e12}" -v most_i="${most_installed:-1e12}" '
    function mb(text,  n) { n = text + 0; if (text ~ /kB/) n /= 1000; if (text ~ /GB/) n *= 1000; if (text ~ / B$/) n /= 1000000; return n }
    { if (mb($2) > most_d + 0 || mb($3) > most_i + 0) {
        printf "package-sizes.sh: without recommends the package takes %s of download and %s installed, over %s MB and %s MB\n", $2, $3, most_d, most_i > "/dev/stderr"
        exit 1 } }'
fi
