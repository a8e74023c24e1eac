#!/usr/bin/env bash
# The timeline's month control over 200,000 entries: a tree of pictures
# whose EXIF gives each a day taken, written with --albums --viewer
# --per-page 1000 --taken; then each month chosen in turn on the first page
# in headless Chromium, in the order by day taken both ways
# (bench/months.mjs).
#
#   bench/months.sh [--cli PATH] [--count N]
#
# Needs: Node.js and chromium, and `npm ci` in tests/e2e.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
count=200000

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    *) sed -n '8p' "$0" | sed 's/^#  *//' >&2; exit 2 ;;
  esac
done

. "$root/bench/kept.sh"
own_work months
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/config
unset PEMTAR_CODEPAGE

node "$root/bench/months.mjs" make "$work/tree" "$count"
start=$(date +%s%N)
"$cli" --no-config -q --all --subfolders --taken --viewer --albums --per-page 1000 -o "$work/set/index.htm" \
  "$work/tree" >/dev/null
echo "pemtar-cli: $(( ($(date +%s%N) - start) / 1000000 )) ms for $count files"
node "$root/bench/months.mjs" time --chromium "$(command -v chromium)" "$work/set/index.htm"
