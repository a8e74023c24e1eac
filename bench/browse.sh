#!/usr/bin/env bash
# The viewer as people browse it (bench/browse.mjs), in headless Chromium and
# Firefox in turn, a fresh browser each run:
#   - the grid of the 200,000-file bench tree's set (pages of 1000), opened
#     from the address: time to its first tiles, and memory above an empty page;
#   - scrolling a grid of 5,000 photos with thumbnails, top to bottom;
#   - stepping through 40 photos of 4000×3000 in the picture dialog;
#   - the first results over the set after each key of a search.
#
#   bench/browse.sh [--cli PATH] [--tree DIR] [--runs N]
#
# Without --tree, bench/run.sh makes the tree. The photos are made with
# ffmpeg's test picture, each frame a photo. Figures are medians over the
# runs, with the lowest and highest in brackets.
# Needs: ffmpeg, Node.js, chromium and firefox-esr, and `npm ci` in tests/e2e.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
tree_dir=
runs=3

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --tree) tree_dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) sed -n '10p' "$0" | sed 's/^#  *//' >&2; exit 2 ;;
  esac
done

. "$root/bench/kept.sh"
kept_work browse
if [ -z "$tree_dir" ]; then
  kept_from run.sh --warm-only
  tree_dir=${made[-1]}/tree
fi

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/config
unset PEMTAR_CODEPAGE
# The search's keys are counted as characters.
export LC_ALL=C.UTF-8
browsers=(chromium)
if command -v firefox-esr >/dev/null; then
  browsers+=(firefox)
else
  echo "browse.sh: firefox-esr not found; Chromium only" >&2
fi

photos() {
  mkdir -p "$1"
  ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i "testsrc2=size=$2:rate=25" -frames:v "$3" -q:v 3 \
    "$1/photo%04d.jpg"
}
photos "$work/small" 800x600 5000
photos "$work/large" 4000x3000 40
printf '<!DOCTYPE html><title>empty</title>\n' >"$work/empty.htm"
"$cli" --no-config -q --all --subfolders --size --created --updated --viewer --per-page 1000 \
  -o "$work/set/index.htm" "$tree_dir" >/dev/null
"$cli" --no-config -q --all --names name --size --viewer --thumbnails -o "$work/grid/index.htm" "$work/small" >/dev/null
"$cli" --no-config -q --all --names name --size --viewer -o "$work/dialog/index.htm" "$work/large" >/dev/null

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
# Each measure of each browser adds a line to a file of its own.
run() {
  local name=$1
  shift
  node "$root/bench/browse.mjs" --browser "$browser" "$@" >>"$work/$name-$browser.txt"
}
for _ in $(seq "$runs"); do
  for browser in "${browsers[@]}"; do
    run grid grid "$work/set/index.htm" "$work/empty.htm"
    [ "$browser" = chromium ] && run scroll scroll "$work/grid/index.htm"
    run next next "$work/dialog/index.htm"
    run search search "$work/set/index.htm" IMG_0
    run japanese search "$work/set/index.htm" 写真
  done
done

# Median, lowest and highest of the numbers on standard input.
summary() {
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%s [%s–%s]", m, v[1], v[NR] }'
}
# The figure in column $2 of measure $1's lines for browser $3.
column() { cut -d' ' -f"$2" "$work/$1-$3.txt" | summary; }
# A search's keys, each its own column, as "key: figures" one after the other.
keys() {
  local text=$1 name=$2 browser=$3 k
  for k in $(seq "${#text}"); do
    printf '%s %s ms; ' "${text:k-1:1}" "$(column "$name" "$k" "$browser")"
  done
}

echo "load average at the start: $load_start on $(nproc) CPUs"
echo
echo "| Measure | Target | Chromium | Firefox |"
echo "|---|---|---|---|"
# row LABEL TARGET MEASURE COMMAND...: COMMAND ... BROWSER gives each cell.
row() {
  local label=$1 target=$2 name=$3 firefox=–
  shift 3
  [ -f "$work/$name-firefox.txt" ] && firefox=$("$@" firefox)
  echo "| $label | $target | $("$@" chromium) | $firefox |"
}
row "the grid of the set's first page, to its first tiles, ms" "< 1000" grid column grid 1
row "the same, memory above an empty page, KiB" "< 153600" grid column grid 2
row "scrolling 5,000 photos, frames a second" "≥ 50" scroll column scroll 1
row "the same, longest frame, ms" "" scroll column scroll 2
row "the next picture in the dialog, median ms" "< 150" next column next 1
row "first results after each key of IMG_0" "< 300 ms" search keys IMG_0 search
row "first results after each key of 写真" "< 300 ms" japanese keys 写真 japanese
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
