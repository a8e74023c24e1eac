#!/usr/bin/env bash
# The viewer on the 200,000-file bench tree: the data file's size per entry
# and the filter and sort times in headless Chromium (bench/viewer.mjs).
#
#   bench/viewer.sh [--cli PATH] [--tree DIR]
#
# Without --tree, bench/run.sh makes the tree (one run, kept until the end).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
tree_dir=

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --tree) tree_dir=$2; shift 2 ;;
    *) sed -n '5p' "$0" | sed 's/^#  *//' >&2; exit 2 ;;
  esac
done

. "$root/bench/kept.sh"
kept_work viewer
if [ -z "$tree_dir" ]; then
  kept_from run.sh
  tree_dir=${made[-1]}/tree
fi

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/config
unset PEMTAR_CODEPAGE
page=$work/out/page.htm
start=$(date +%s%N)
"$cli" --all --subfolders --size --created --updated --viewer -q -o "$page" "$tree_dir" >/dev/null
with_ms=$(( ($(date +%s%N) - start) / 1000000 ))
start=$(date +%s%N)
"$cli" --all --subfolders --size --created --updated --no-viewer -q -o "$work/out/plain.htm" "$tree_dir" >/dev/null
without_ms=$(( ($(date +%s%N) - start) / 1000000 ))

data=page_files/$(grep -o 'data-pemtar-data="[0-9a-f]*\.js"' "$page" | head -n 1 | cut -d'"' -f2)
entries=$(find "$tree_dir" -mindepth 1 | wc -l)
bytes=$(stat -c %s "$work/out/$data")
echo "pemtar-cli with --viewer ${with_ms} ms, without ${without_ms} ms"
echo "data file: $bytes bytes for $entries entries, $(( bytes / entries )) bytes per entry"
node "$root/bench/viewer.mjs" "$page"
