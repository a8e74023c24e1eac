#!/usr/bin/env bash
# Makes photos of 4000×3000 pixels (JPEG; with --mixed a quarter each of JPEG,
# HEIC, PNG and WebP) and times `pemtar-cli --thumbnails` on them
# against vipsthumbnail run over all cores, then again with nothing changed,
# with warm caches; then opens the page with thumbnails and the page without
# in headless Chromium, and prints Markdown tables.
#
#   bench/thumbnails.sh [--cli PATH] [--files N] [--size PX] [--runs N] [--mixed] [--dir PARENT] [--screenshot PNG] [--keep]
#
# The program comes from --cli, else $PEMTAR_CLI, else build/cli/pemtar-cli.
# Needs: vips and vipsthumbnail, GNU time, Node.js and chromium (Debian
# packages libvips-tools, time, nodejs, chromium), and `npm ci` in tests/e2e.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
files=200
size=320
runs=3
parent=${TMPDIR:-/tmp}
keep=0
screenshot=
mixed=0

usage() {
  sed -n '7p' "$0" | sed 's/^#  *//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --mixed) mixed=1; shift ;;
    -h|--help) usage ;;
    *) echo "thumbnails.sh: unknown argument: $1" >&2; usage ;;
  esac
done

for tool in /usr/bin/time vips vipsthumbnail node chromium; do
  if ! command -v "$tool" >/dev/null; then
    echo "thumbnails.sh: $tool is missing (apt-get install -y --no-install-recommends libvips-tools time nodejs chromium)" >&2
    exit 1
  fi
done
if [ ! -x "$cli" ]; then
  echo "thumbnails.sh: no pemtar-cli at $cli; build the project first" >&2
  exit 1
fi
if [ ! -d "$root/tests/e2e/node_modules/playwright-core" ]; then
  echo "thumbnails.sh: playwright-core is missing; run npm ci in tests/e2e" >&2
  exit 1
fi

. "$root/bench/kept.sh"
own_work thumbnails
photos=$work/photos
mkdir -p "$photos" "$work/vips"
jobs=$(nproc)

kinds=jpg
[ "$mixed" = 1 ] && kinds="jpg heic png webp"
echo "thumbnails.sh: making $files photos of 4000x3000 ($kinds) in $photos" >&2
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
# Each photo's kind in turn, from the list after the folders.
seq 0 $((files - 1)) | xargs -P "$jobs" -I{} sh -c '
  i=$1 work=$2 photos=$3
  shift 3
  eval "kind=\${$((i % $# + 1))}"
  case $kind in
    heic) options="[Q=50]" ;;
    png) options="[compression=3]" ;;
    webp) options="[Q=85]" ;;
    *) options="[Q=92]" ;;
  esac
  vips linear "$work/base.v" "$photos/IMG_$(printf %04d "$i").$kind$options" \
    "1 0.$((50 + i % 50)) 0.$((99 - i % 40))" "$((i % 30)) 0 $((i % 20))" --uchar
' _ {} "$work" "$photos" $kinds
rm -f "$work/base.v"

page=$work/page.htm
thumbs=$work/page_files
# The photos only, as the page of a camera's folder; no stored choice plays a part.
page_options=(--no-config -q --all --names name --size --updated)
our_command=$(printf '%q ' "$cli" "${page_options[@]}" --thumbnails --thumbnail-size "$size" -o "$page" "$photos")
# Batches of photos per process, so start-up does not dominate.
vips_command="find $(printf '%q' "$photos") -name 'IMG_*' -print0 |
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
cat "$photos"/* >/dev/null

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
  made=$(find "$thumbs" -name '*_*x*.jpg' ! -name '*.view.jpg' | wc -l)
  [ "$made" = "$files" ] || { echo "thumbnails.sh: first run made $made thumbnails, not $files" >&2; exit 1; }
  read -r ms kib <<<"$(measure "$our_command")"
  keep_best second "$ms" "$kib"
  [ "$(grep -c 'loading="lazy"' "$page")" = "$files" ] || { echo "thumbnails.sh: the page has not $files thumbnails" >&2; exit 1; }
done

# The same photos on a page without thumbnails, both pages in a fresh browser.
full=$work/full.htm
"$cli" "${page_options[@]}" --no-thumbnails -o "$full" "$photos" >/dev/null
browser_args=()
[ -n "$screenshot" ] && browser_args=(--screenshot "$screenshot")
read -r full_ms full_kib thumb_ms thumb_kib <<<"$(node "$root/bench/page-load.mjs" --chromium "$(command -v chromium)" \
  "${browser_args[@]}" "$full" "$page" | tr '\n' ' ')"
[ -n "$thumb_kib" ] || { echo "thumbnails.sh: the browser gave no figures" >&2; exit 1; }

awk -v files="$files" -v kinds="$kinds" -v size="$size" -v runs="$runs" -v cores="$jobs" \
    -v vips="${best[vips]}" -v vipskib="${peak[vips]}" \
    -v first="${best[first]}" -v firstkib="${peak[first]}" \
    -v second="${best[second]}" -v secondkib="${peak[second]}" \
    -v fullms="$full_ms" -v fullkib="$full_kib" -v thumbms="$thumb_ms" -v thumbkib="$thumb_kib" '
  BEGIN {
    printf "%d photos of 4000×3000 (%s), box %d, %d cores; best of %d warm runs, peak RSS the highest of them.\n\n", \
      files, kinds, size, cores, runs
    print "| Command | Time (s) | Peak RSS (MiB) |"
    print "|---|---:|---:|"
    printf "| `vipsthumbnail -s %d` under `xargs -P %d` | %.2f | %.1f |\n", size, cores, vips / 1000, vipskib / 1024
    printf "| `pemtar-cli --thumbnails`, first run | %.2f | %.1f |\n", first / 1000, firstkib / 1024
    printf "| `pemtar-cli --thumbnails`, nothing changed | %.2f | %.1f |\n", second / 1000, secondkib / 1024
    print ""
    print "| Page in headless Chromium | Load event (ms) | Browser memory (MiB) |"
    print "|---|---:|---:|"
    printf "| without thumbnails | %d | %.0f |\n", fullms, fullkib / 1024
    printf "| with thumbnails | %d | %.0f |\n", thumbms, thumbkib / 1024
    print ""
    print "| Measure | Value | Target | Met |"
    print "|---|---:|---:|---|"
    verdict("first run / vipsthumbnail", first / vips, "below 1×", first < vips)
    verdict("second run / first run", second / first, "below 0.05×", second < 0.05 * first)
    printf "| peak RSS | %.1f MiB | below 400 MiB | %s |\n", firstkib / 1024, (firstkib < 400 * 1024 ? "yes" : "no")
    verdict("load event, thumbnails / none", thumbms / fullms, "below 0.15×", thumbms < 0.15 * fullms)
    verdict("browser memory, thumbnails / none", thumbkib / fullkib, "below 0.30×", thumbkib < 0.30 * fullkib)
  }
  function verdict(what, value, target, met) {
    printf "| %s | %.2f× | %s | %s |\n", what, value, target, (met ? "yes" : "no")
  }'
