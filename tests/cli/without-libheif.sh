#!/bin/sh
# Without libheif installed a page is still made: the HEIF picture is linked
# without its size, the JPEG beside it keeps its own, and the command line
# says why once. libheif is hidden in a mount namespace of this test's own.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
skip() { echo "skipped: $1"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "hiding libheif needs root"
command -v unshare >/dev/null 2>&1 || skip "needs unshare"
command -v heif-enc >/dev/null 2>&1 || skip "needs heif-enc (libheif-examples)"
command -v ffmpeg >/dev/null 2>&1 || skip "needs ffmpeg"
lib=$(ldconfig -p | awk '/libheif\.so\.1 /{ print $NF; exit }')
[ -n "$lib" ] || skip "libheif1 is not installed here either"
lib=$(readlink -f "$lib")

mkdir "$work/p"
ffmpeg -loglevel error -f lavfi -i testsrc=s=320x240 -frames:v 1 "$work/p/a.png" &&
  ffmpeg -loglevel error -f lavfi -i testsrc=s=160x96 -frames:v 1 "$work/p/b.jpg" &&
  heif-enc -q 50 -o "$work/p/a.heic" "$work/p/a.png" >/dev/null || { echo "could not make the pictures"; exit 1; }

unshare -m sh -c 'mount --bind /dev/null "$1" && shift && exec "$@"' hide "$lib" \
  "$cli" --no-config --other heic --dimensions --thumbnails -o "$work/page.htm" "$work/p/a.heic" "$work/p/b.jpg" \
  >"$work/out" 2>"$work/err"
status=$?
fail() { echo "$1"; echo "--- stderr:"; cat "$work/err"; exit 1; }
[ "$status" -eq 0 ] || fail "pemtar-cli ended with $status"
page=$(iconv -f SHIFT_JIS -t UTF-8 "$work/page.htm") || fail "the page is not Shift_JIS"
echo "$page" | grep -q 'href="[^"]*a\.heic"' || fail "the HEIF picture is not linked"
[ "$(echo "$page" | grep -c '寸法：')" -eq 1 ] || fail "expected the JPEG's size alone: $(echo "$page" | grep '寸法')"
echo "$page" | grep -q '寸法：160×96' || fail "the JPEG lost its size"
said=$(grep -c 'need libheif1, which is not installed' "$work/err")
[ "$said" -eq 1 ] || fail "the missing library was said $said times"
grep -q 'a\.heic: HEIF and AVIF pictures need libheif1' "$work/err" || fail "the line does not name the file"
echo "ok"
