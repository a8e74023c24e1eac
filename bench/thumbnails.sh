#!/usr/bin/env bash
# Makes photos of 4000×3000 pixels and times the thumbnail batch on them
# against vipsthumbnail run over all cores, then again with nothing changed,
# with warm caches, and prints a Markdown table.
#
#   bench/thumbnails.sh [--bench PATH] [--files N] [--size PX] [--runs N] [--dir PARENT] [--keep]
#
# The program comes from --bench, else build/bench/pemtar-thumbnails-bench.
# Needs: vips and vipsthumbnail, GNU time (Debian packages libvips-tools, time).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=$root/build/bench/pemtar-thumbnails-bench
files=200
size=320
runs=3
parent=${TMPDIR:-/tmp}
keep=0

usage() {
  sed -n '6p' "$0" | sed 's/^#  *//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --bench) bench=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage ;;
    *) echo "thumbnails.sh: unknown argument: $1" >&2; usage ;;
  esac
done

for tool in /usr/bin/time vips vipsthumbnail; do
  if ! command -v "$tool" >/dev/null; then
    echo "thumbnails.sh: $tool is missing (apt-get install -y --no-install-recommends libvips-tools time)" >&2
    exit 1
  fi
done
if [ ! -x "$bench" ]; then
  echo "thumbnails.sh: no bench program at $bench; build the project first" >&2
  exit 1
fi

work=$(mktemp -d "$parent/pemtar-thumbnails.XXXXXX")
cleanup() {
  if [ "$keep" = 1 ]; then
    echo "thumbnails.sh: files kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
photos=$work/photos
mkdir -p "$photos" "$work/vips"
jobs=$(nproc)

echo "thumbnails.sh: making $files photos of 4000x3000 in $photos" >&2
# One base of soft shapes and sensor-like noise, then each photo a colour
# variant of it, so every file decodes like a photo of its own and making
# them costs one pass each.
vips perlin "$work/shape.v" 4000 3000 --cell-size 160
vips gaussnoise "$work/noise.v" 4000 3000 --sigma 18 --mean 0
vips linear "$work/shape.v" "$work/colour.v" "70 90 110" "128 120 110"
vips add "$work/colour.v" "$work/noise.v" "$work/sum.v"
vips cast "$work/sum.v" "$work/base.v" uchar
rm -f "$work/shape.v" "$work/noise.v" "$work/colour.v" "$work/sum.v"
# shellcheck disable=SC2016 # the inner shell expands them
seq 0 $((files - 1)) | xargs -P "$jobs" -I{} sh -c '
  i=$1
  vips linear "$2/base.v" "$3/IMG_$(printf %04d "$i").jpg[Q=92]" \
    "1 0.$((50 + i % 50)) 0.$((99 - i % 40))" "$((i % 30)) 0 $((i % 20))" --uchar
' _ {} "$work" "$photos"
rm -f "$work/base.v"

page=$work/page.htm
thumbs=$work/page_files
our_command=$(printf '%q ' "$bench" --size "$size" "$page" "$photos"/*.jpg)
# Batches of photos per process, so start-up does not dominate.
vips_command="find $(printf '%q' "$photos") -name '*.jpg' -print0 |
  xargs -0 -P $jobs -n 8 vipsthumbnail -s $size -o $(printf '%q' "$work/vips")/%s.jpg"

# Prints "milliseconds peak_kib" for one run.
measure() {
  local timing=$work/time.txt start end
  start=$(date +%s%N)
  if ! /usr/bin/time -f '%M' -o "$timing" bash -c "$1" >"$work/stdout.txt" 2>"$work/stderr.txt"; then
    echo "thumbnails.sh: failed: $1" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -n 1 "$timing")"
}

# Warm caches for every command alike.
cat "$photos"/*.jpg >/dev/null

declare -A best peak
keep_best() {
  local name=$1 ms=$2 kib=$3
  if [ -z "${best[$name]:-}" ] || [ "$ms" -lt "${best[$name]}" ]; then best[$name]=$ms; fi
  if [ -z "${peak[$name]:-}" ] || [ "$kib" -gt "${peak[$name]}" ]; then peak[$name]=$kib; fi
}
for ((r = 1; r <= runs; r++)); do
  rm -rf "$thumbs" "$work/vips"/*
  read -r ms kib <<<"$(measure "$vips_command")"
  keep_best vips "$ms" "$kib"
  read -r ms kib <<<"$(measure "$our_command")"
  keep_best first "$ms" "$kib"
  grep -q "^made $files " "$work/stdout.txt" || { echo "thumbnails.sh: first run: $(cat "$work/stdout.txt")" >&2; exit 1; }
  read -r ms kib <<<"$(measure "$our_command")"
  keep_best second "$ms" "$kib"
  grep -q "reused $files " "$work/stdout.txt" || { echo "thumbnails.sh: second run: $(cat "$work/stdout.txt")" >&2; exit 1; }
done

awk -v files="$files" -v size="$size" -v runs="$runs" -v cores="$jobs" \
    -v vips="${best[vips]}" -v vipskib="${peak[vips]}" \
    -v first="${best[first]}" -v firstkib="${peak[first]}" \
    -v second="${best[second]}" -v secondkib="${peak[second]}" '
  BEGIN {
    printf "%d photos of 4000×3000, box %d, %d cores; best of %d warm runs, peak RSS the highest of them.\n\n", \
      files, size, cores, runs
    print "| Command | Time (s) | Peak RSS (MiB) |"
    print "|---|---:|---:|"
    printf "| `vipsthumbnail -s %d` under `xargs -P %d` | %.2f | %.1f |\n", size, cores, vips / 1000, vipskib / 1024
    printf "| thumbnail batch, first run | %.2f | %.1f |\n", first / 1000, firstkib / 1024
    printf "| thumbnail batch, nothing changed | %.2f | %.1f |\n", second / 1000, secondkib / 1024
    print ""
    print "| Measure | Value | Target | Met |"
    print "|---|---:|---:|---|"
    verdict("first run / vipsthumbnail", first / vips, "below 1×", first < vips)
    verdict("second run / first run", second / first, "below 0.25×", second < 0.25 * first)
    printf "| peak RSS | %.1f MiB | below 400 MiB | %s |\n", firstkib / 1024, (firstkib < 400 * 1024 ? "yes" : "no")
  }
  function verdict(what, value, target, met) {
    printf "| %s | %.2f× | %s | %s |\n", what, value, target, (met ? "yes" : "no")
  }'
