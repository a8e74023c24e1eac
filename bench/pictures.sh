#!/usr/bin/env bash
# Times `pemtar-cli --thumbnails` on a mixed set of photos against
# vipsthumbnail under `xargs -P $(nproc)`, in pairs run in turn, each run of
# the program into a fresh folder so every thumbnail is made; with --before,
# an earlier build's pemtar-cli is run in the same turns. Prints Markdown.
#
#   bench/pictures.sh [--cli PATH] [--before PATH] [--pairs N] [--box PX] [--dir PARENT] [--keep]
#
# The set: 24 JPEG, 8 HEIC, 8 PNG and 8 WebP of 2400×1800, the HEICs with a
# thumbnail of their own (512 pixels, made by heif-enc) as phones write them.
# Needs: vips and vipsthumbnail, heif-enc, python3 (Debian packages
# libvips-tools, libheif-examples, python3).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
before=
pairs=9
box=320
parent=${TMPDIR:-/tmp}
keep=0

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    --box) box=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) sed -n '7p' "$0" | sed 's/^#  *//' >&2; exit 2 ;;
  esac
done
for tool in vips vipsthumbnail heif-enc python3; do
  command -v "$tool" >/dev/null || { echo "pictures.sh: $tool is missing" >&2; exit 1; }
done

. "$root/bench/kept.sh"
own_work pictures
photos=$work/photos
mkdir -p "$photos" "$work/vips"
jobs=$(nproc)

# One base of soft shapes and noise, each photo a colour variant of it.
vips perlin "$work/shape.v" 2400 1800 --cell-size 120
vips gaussnoise "$work/noise.v" 2400 1800 --sigma 18 --mean 0
vips linear "$work/shape.v" "$work/colour.v" "70 90 110" "128 120 110"
vips add "$work/colour.v" "$work/noise.v" "$work/sum.v"
vips cast "$work/sum.v" "$work/base.v" uchar
rm -f "$work/shape.v" "$work/noise.v" "$work/colour.v" "$work/sum.v"
# shellcheck disable=SC2016 # the inner shell expands them
seq 0 47 | xargs -P "$jobs" -I{} sh -c '
  i=$1 work=$2 photos=$3
  case $((i % 6)) in 3) kind=heic ;; 4) kind=png ;; 5) kind=webp ;; *) kind=jpg ;; esac
  name=$photos/IMG_$(printf %04d "$i")
  colour="1 0.$((50 + i % 50)) 0.$((99 - i % 40))"
  case $kind in
    heic)
      vips linear "$work/base.v" "$name.src.png" "$colour" "$((i % 30)) 0 $((i % 20))" --uchar
      heif-enc -q 50 -t 512 -o "$name.heic" "$name.src.png" >/dev/null
      rm -f "$name.src.png" ;;
    png) vips linear "$work/base.v" "$name.png[compression=3]" "$colour" "$((i % 30)) 0 $((i % 20))" --uchar ;;
    webp) vips linear "$work/base.v" "$name.webp[Q=85]" "$colour" "$((i % 30)) 0 $((i % 20))" --uchar ;;
    *) vips linear "$work/base.v" "$name.jpg[Q=92]" "$colour" "$((i % 30)) 0 $((i % 20))" --uchar ;;
  esac
' _ {} "$work" "$photos"
rm -f "$work/base.v"
cat "$photos"/* >/dev/null

export XDG_CONFIG_HOME=$work/config
options=(--no-config -q --all --names name --size --updated --thumbnails --thumbnail-size "$box")
vips_command="find $(printf '%q' "$photos") -name 'IMG_*' -print0 |
  xargs -0 -P $jobs -n 1 vipsthumbnail -s $box -o $(printf '%q' "$work/vips")/%s.jpg"

# Milliseconds of one run.
measure() {
  local start end
  start=$(date +%s%N)
  bash -c "$1" >/dev/null 2>"$work/stderr.txt" || { echo "pictures.sh: failed: $1" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
ours() { echo "$(printf '%q ' "$1" "${options[@]}" -o "$work/out-$2/page.htm" "$photos")"; }

results=$work/results.txt
: >"$results"
loads=()
for ((p = 1; p <= pairs; p++)); do
  rm -rf "$work"/out-* "$work/vips"/*
  echo "vips $(measure "$vips_command") $p" >>"$results"
  echo "ours $(measure "$(ours "$cli" now)") $p" >>"$results"
  if [ -n "$before" ]; then echo "before $(measure "$(ours "$before" before)") $p" >>"$results"; fi
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
done

python3 - "$results" "$box" "$jobs" "${loads[*]}" <<'PY'
import statistics, sys
results, box, jobs, loads = sys.argv[1:]
runs = {}
for line in open(results):
    name, ms, p = line.split()
    runs.setdefault(name, {})[int(p)] = int(ms) / 1000
loads = [float(l) for l in loads.split()]
def spread(v, unit=""):
    return "%.2f%s (%.2f–%.2f)" % (statistics.median(v), unit, min(v), max(v))
def ratio(a, b):
    return [runs[a][p] / runs[b][p] for p in sorted(runs[a]) if p in runs[b]]
print("48 photos of 2400×1800 (24 JPEG, 8 HEIC, 8 PNG, 8 WebP), box %s, %s cores; %d pairs in turn, load average %.0f (%.0f–%.0f)."
      % (box, jobs, len(runs["vips"]), statistics.median(loads), min(loads), max(loads)))
print()
print("| Command | Time (s) |")
print("|---|---:|")
print("| `vipsthumbnail -s %s` under `xargs -P %s` | %s |" % (box, jobs, spread(list(runs["vips"].values()))))
print("| `pemtar-cli --thumbnails` | %s |" % spread(list(runs["ours"].values())))
if "before" in runs:
    print("| the earlier build | %s |" % spread(list(runs["before"].values())))
print()
print("| Measure | Value | Target |")
print("|---|---:|---:|")
print("| pemtar-cli / vipsthumbnail, pair by pair | %s | at most 0.7× |" % spread(ratio("ours", "vips"), "×"))
if "before" in runs:
    print("| the earlier build / vipsthumbnail | %s | |" % spread(ratio("before", "vips"), "×"))
    print("| pemtar-cli / the earlier build | %s | |" % spread(ratio("ours", "before"), "×"))
PY
