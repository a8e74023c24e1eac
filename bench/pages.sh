#!/usr/bin/env bash
# A set of pages against the one page: pemtar-cli with --per-page against the
# same run without it, on the 200,000-file bench tree with --viewer and on
# photos with --thumbnails, time and peak memory taken in pairs; then the
# first, a middle and the last page of each set in headless Chromium, to the
# load event and in memory above an empty page.
#
#   bench/pages.sh [--cli PATH] [--tree DIR] [--photos DIR] [--per-page N] [--photo-page N] [--runs N]
#
# Without --tree, bench/run.sh makes the tree; without --photos,
# bench/thumbnails.sh makes 400 photos. The tree's pages hold 1000 entries
# and the photos' 100, so both are sets of several pages. Figures are medians, with the
# lowest and highest in brackets.
# Needs: GNU time, Node.js and chromium, and `npm ci` in tests/e2e.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
tree_dir=
photos=
per_page=1000
photo_page=100
runs=5

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --tree) tree_dir=$2; shift 2 ;;
    --photos) photos=$2; shift 2 ;;
    --per-page) per_page=$2; shift 2 ;;
    --photo-page) photo_page=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) sed -n '8p' "$0" | sed 's/^#  *//' >&2; exit 2 ;;
  esac
done

. "$root/bench/kept.sh"
kept_work pages
if [ -z "$tree_dir" ]; then
  kept_from run.sh
  tree_dir=${made[-1]}/tree
fi
if [ -z "$photos" ]; then
  kept_from thumbnails.sh --files 400
  photos=${made[-1]}/photos
fi

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/config
unset PEMTAR_CODEPAGE

# Prints "milliseconds peak_kib" for one run of pemtar-cli with `$@`.
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/time.txt" "$cli" --no-config -q "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -n 1 "$work/time.txt")"
}

# Median, lowest and highest of the numbers on standard input.
summary() {
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%s [%s–%s]", m, v[1], v[NR] }'
}

# One set: rounds of the one page and the set in turn, each into a folder
# of its own, so every run makes its thumbnails; then the browser.
bench_set() {
  local name=$1 per_page=$2
  shift 2
  local one=$work/$name-one/index.htm set=$work/$name-set/index.htm
  : >"$work/pairs.txt"
  for _ in $(seq "$runs"); do
    rm -rf "$work/$name-one" "$work/$name-set"
    read -r one_ms one_kib <<<"$(measure "$@" --one-page -o "$one")"
    read -r set_ms set_kib <<<"$(measure "$@" --per-page "$per_page" -o "$set")"
    echo "$one_ms $one_kib $set_ms $set_kib" >>"$work/pairs.txt"
  done
  local pages
  pages=$(find "$work/$name-set/index_files" -maxdepth 1 -name 'index.htm.page-*.htm' | wc -l)
  pages=$((pages + 1))
  local middle=$(( (pages + 1) / 2 ))
  local list=("$set")
  [ "$middle" -gt 1 ] && list+=("$work/$name-set/index_files/index.htm.page-$middle.g1.htm")
  [ "$pages" -gt 1 ] && list+=("$work/$name-set/index_files/index.htm.page-$pages.g1.htm")
  printf '<!DOCTYPE html><title>empty</title>\n' >"$work/empty.htm"
  # The empty page before, between and after, as a browser's memory swings.
  node "$root/bench/page-load.mjs" --chromium "$(command -v chromium)" "$work/empty.htm" "${list[@]}" >"$work/load.txt"
  node "$root/bench/page-load.mjs" --chromium "$(command -v chromium)" "$work/empty.htm" --first-use "${list[@]}" \
    "$work/empty.htm" >"$work/used.txt"
  local empty_kib
  empty_kib=$( (head -n 1 "$work/load.txt"; head -n 1 "$work/used.txt"; tail -n 1 "$work/used.txt") | cut -d' ' -f2 |
    sort -n | sed -n 2p)

  echo "### $name: $pages pages of $per_page"
  echo
  echo "| Measure | One page | Pages | Pages / one page |"
  echo "|---|---:|---:|---:|"
  echo "| time, ms | $(cut -d' ' -f1 "$work/pairs.txt" | summary) | $(cut -d' ' -f3 "$work/pairs.txt" | summary) |" \
    "$(awk '{ printf "%.2f\n", $3 / $1 }' "$work/pairs.txt" | summary)× |"
  echo "| peak RSS, MiB | $(awk '{ print int($2 / 1024) }' "$work/pairs.txt" | summary) |" \
    "$(awk '{ print int($4 / 1024) }' "$work/pairs.txt" | summary) |" \
    "$(awk '{ printf "%.2f\n", $4 / $2 }' "$work/pairs.txt" | summary)× |"
  echo
  echo "| Page | Load event, ms | Above an empty page, MiB | The same once the viewer's data is in |"
  echo "|---|---:|---:|---:|"
  local labels=(first middle last)
  local i=0
  tail -n +2 "$work/load.txt" | paste -d' ' - <(sed '1d;$d' "$work/used.txt") | while read -r ms kib _ used_kib; do
    echo "| ${list[$i]##*/} (${labels[$i]}) | $ms | $(( (kib - empty_kib) / 1024 )) | $(( (used_kib - empty_kib) / 1024 )) |"
    i=$((i + 1))
  done
  echo
}

bench_set tree "$per_page" --all --subfolders --size --created --updated --viewer "$tree_dir"
bench_set photos "$photo_page" --types jpg --no-all --names name --size --updated --thumbnails "$photos"
