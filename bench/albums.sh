#!/usr/bin/env bash
# A page per folder against the one page: pemtar-cli with --albums --viewer
# --per-page N against the one page with --viewer, on the 200,000-file bench
# tree and its nested folders, time and peak memory taken in pairs, in turns;
# then the first page and the largest folder's first page in headless
# Chromium, to the load event and in memory above an empty page; then a
# second run over the set with nothing changed: its time against the first
# run's, and how many pages of the set (the first page's and the folders')
# it wrote again rather than leaving them as they were.
#
#   bench/albums.sh [--cli PATH] [--tree DIR] [--per-page N] [--runs N]
#
# Without --tree, bench/run.sh makes the tree. Figures are medians, with the
# lowest and highest in brackets.
# Needs: GNU time, Node.js and chromium, and `npm ci` in tests/e2e.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
tree_dir=
per_page=1000
runs=5

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --tree) tree_dir=$2; shift 2 ;;
    --per-page) per_page=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) sed -n '11p' "$0" | sed 's/^#  *//' >&2; exit 2 ;;
  esac
done

. "$root/bench/kept.sh"
kept_work albums
if [ -z "$tree_dir" ]; then
  kept_from run.sh
  tree_dir=${made[-1]}/tree
fi

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/config
unset PEMTAR_CODEPAGE
options=(--all --subfolders --size --created --updated --viewer)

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

one=$work/one/index.htm
set=$work/set/index.htm
: >"$work/pairs.txt"
for _ in $(seq "$runs"); do
  rm -rf "$work/one" "$work/set"
  read -r one_ms one_kib <<<"$(measure "${options[@]}" --one-page --no-albums -o "$one" "$tree_dir")"
  read -r set_ms set_kib <<<"$(measure "${options[@]}" --per-page "$per_page" --albums -o "$set" "$tree_dir")"
  echo "$one_ms $one_kib $set_ms $set_kib" >>"$work/pairs.txt"
done

# A folder's first page, and any page of a folder.
first_pages=(-regextype posix-extended -regex '.*\.album-[0-9a-f]{20}\.g[0-9]+\.htm')
all_pages=(-regextype posix-extended -regex '.*\.album-[0-9a-f]{20}(-[0-9]+)?\.g[0-9]+\.htm')
folders=$(find "$work/set/index_files" -maxdepth 1 "${first_pages[@]}" | wc -l)
# The largest folder's first page is the largest first page of a folder.
largest=$(find "$work/set/index_files" -maxdepth 1 "${first_pages[@]}" -printf '%s %p\n' |
  sort -n | tail -n 1 | cut -d' ' -f2)
printf '<!DOCTYPE html><title>empty</title>\n' >"$work/empty.htm"
node "$root/bench/page-load.mjs" --chromium "$(command -v chromium)" "$work/empty.htm" "$set" "$largest" \
  "$work/empty.htm" >"$work/load.txt"
empty_kib=$( (head -n 1 "$work/load.txt"; tail -n 1 "$work/load.txt") | cut -d' ' -f2 | sort -n | head -n 1)

# The second run, nothing changed: each page's of the set name, identity and
# bytes before and after.
snapshot() {
  { find "$work/set/index_files" -maxdepth 1 "${all_pages[@]}" -printf '%f %i ' -exec sh -c 'md5sum <"$1" | cut -c1-32' _ {} \;
    printf 'index.htm %s %s\n' "$(stat -c %i "$set")" "$(md5sum <"$set" | cut -c1-32)"; } | sort
}
snapshot >"$work/before.txt"
: >"$work/again.txt"
for _ in $(seq "$runs"); do
  read -r again_ms _ <<<"$(measure "${options[@]}" --per-page "$per_page" --albums -o "$set" "$tree_dir")"
  echo "$again_ms" >>"$work/again.txt"
done
snapshot >"$work/after.txt"
# Written again: a page of the same bytes under a new identity or name.
kept=$(join <(cut -d' ' -f1-3 "$work/before.txt") <(cut -d' ' -f1-3 "$work/after.txt") | awk '$2 == $4 && $3 == $5' | wc -l)
pages=$(wc -l <"$work/before.txt")
rewritten=$((pages - kept))

echo "### tree, --albums --viewer --per-page $per_page: $folders folders, $pages pages in the set"
echo
echo "| Measure | One page | Set | Set / one page |"
echo "|---|---:|---:|---:|"
echo "| time, ms | $(cut -d' ' -f1 "$work/pairs.txt" | summary) | $(cut -d' ' -f3 "$work/pairs.txt" | summary) |" \
  "$(awk '{ printf "%.2f\n", $3 / $1 }' "$work/pairs.txt" | summary)× |"
echo "| peak RSS, MiB | $(awk '{ print int($2 / 1024) }' "$work/pairs.txt" | summary) |" \
  "$(awk '{ print int($4 / 1024) }' "$work/pairs.txt" | summary) |" \
  "$(awk '{ printf "%.2f\n", $4 / $2 }' "$work/pairs.txt" | summary)× |"
echo
echo "| Page | Load event, ms | Above an empty page, MiB |"
echo "|---|---:|---:|"
labels=("first page" "largest folder's first page")
i=0
sed '1d;$d' "$work/load.txt" | while read -r ms kib _; do
  echo "| ${labels[$i]} | $ms | $(( (kib - empty_kib) / 1024 )) |"
  i=$((i + 1))
done
echo
echo "Second run, nothing changed: $(summary <"$work/again.txt") ms against the first run's" \
  "$(cut -d' ' -f3 "$work/pairs.txt" | summary) ms; $rewritten of the set's $pages pages written again" \
  "($(wc -l <"$work/after.txt") after)."
