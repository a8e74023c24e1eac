#!/usr/bin/env bash
# Makes photos and songs (by default 10,000: half small JPEGs with an EXIF
# date taken, with some HEIC and PNG among them; half short sounds of
# several kinds) and times `pemtar-cli --taken --dimensions --duration` on
# them against `exiftool -fast -DateTimeOriginal -r` (and -fast2), then the
# program again with nothing changed, with warm caches; prints a Markdown
# table of medians with the fastest and slowest run.
#
#   bench/facts.sh [--cli PATH] [--files N] [--runs N] [--dir PARENT] [--keep]
#
# The program comes from --cli, else $PEMTAR_CLI, else build/cli/pemtar-cli.
# Needs: exiftool, ffmpeg and heif-enc (Debian packages libimage-exiftool-perl,
# ffmpeg, libheif-examples).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
files=10000
runs=5
parent=${TMPDIR:-/tmp}
keep=0

usage() {
  sed -n '9p' "$0" | sed 's/^#  *//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage ;;
    *) echo "facts.sh: unknown argument: $1" >&2; usage ;;
  esac
done

for tool in exiftool ffmpeg heif-enc; do
  if ! command -v "$tool" >/dev/null; then
    echo "facts.sh: $tool is missing (apt-get install -y --no-install-recommends libimage-exiftool-perl ffmpeg libheif-examples)" >&2
    exit 1
  fi
done
if [ ! -x "$cli" ]; then
  echo "facts.sh: no pemtar-cli at $cli; build the project first" >&2
  exit 1
fi

. "$root/bench/kept.sh"
own_work facts
set_dir=$work/files
seeds=$work/seeds
mkdir -p "$set_dir" "$seeds"
photos=$((files / 2))
sounds=$((files - photos))
echo "facts.sh: making $photos photos and $sounds sounds in $set_dir" >&2

ff() { ffmpeg -hide_banner -v error -y "$@"; }
ff -f lavfi -i testsrc2=size=640x480:duration=1 -frames:v 1 -q:v 4 "$seeds/photo.jpg"
ff -f lavfi -i testsrc2=size=640x480:duration=1 -frames:v 1 "$seeds/photo.png"
heif-enc -q 50 -o "$seeds/photo.heic" "$seeds/photo.png" >/dev/null
exiftool -q -overwrite_original -DateTimeOriginal='2021:07:04 10:11:12' -Orientation#=6 \
  "$seeds/photo.jpg" "$seeds/photo.heic"
tone="-f lavfi -i sine=frequency=440:duration=3"
# shellcheck disable=SC2086
{
  ff $tone -c:a libvorbis "$seeds/song.ogg"
  ff $tone -c:a flac "$seeds/song.flac"
  ff $tone -c:a libmp3lame "$seeds/song.mp3"
  ff $tone -c:a aac "$seeds/song.m4a"
  ff $tone "$seeds/song.wav"
}
# A MIDI file of one note, byte by byte.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\15\0\220\74\144\203\140\200\74\0\0\377\57\0' >"$seeds/song.mid"

# One photo in twenty a HEIC and one a PNG; the sounds round the kinds. Each
# a copy of its own, with a date of its own for the JPEGs' files.
sound_kinds=(ogg flac mp3 m4a wav mid)
for ((i = 0; i < photos; i++)); do
  case $((i % 20)) in
    0) kind=heic ;;
    1) kind=png ;;
    *) kind=jpg ;;
  esac
  cp "$seeds/photo.$kind" "$set_dir/IMG_$(printf %05d "$i").$kind"
done
for ((i = 0; i < sounds; i++)); do
  kind=${sound_kinds[$((i % ${#sound_kinds[@]}))]}
  cp "$seeds/song.$kind" "$set_dir/track$(printf %05d "$i").$kind"
done

page=$work/page.htm
facts=$work/page_files
our_command=$(printf '%q ' "$cli" --no-config -q --all --taken --dimensions --duration -o "$page" "$set_dir")
exif_command=$(printf '%q ' exiftool -fast -DateTimeOriginal -r "$set_dir")
exif2_command=$(printf '%q ' exiftool -fast2 -DateTimeOriginal -r "$set_dir")

# Prints the milliseconds of one run.
measure() {
  local start end
  start=$(date +%s%N)
  if ! bash -c "$1" >"$work/stdout.txt" 2>"$work/stderr.txt"; then
    echo "facts.sh: failed: $1" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

# Warm caches for every command alike.
cat "$set_dir"/* >/dev/null

declare -A times
for ((r = 1; r <= runs; r++)); do
  rm -rf "$facts"
  times[exiftool]+="$(measure "$exif_command") "
  times[exiftool2]+="$(measure "$exif2_command") "
  times[first]+="$(measure "$our_command") "
  kept=$(cat "$facts"/*.facts | grep -vc '^pemtar facts')
  [ "$kept" = "$files" ] || { echo "facts.sh: first run kept $kept records, not $files" >&2; exit 1; }
  times[second]+="$(measure "$our_command") "
  grep -q '2021/07/04' "$page" || echo "facts.sh: the page shows no day taken (is this a build with the facts row's cells?)" >&2
done

# "median min max" of a list of numbers.
stats() {
  tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%d %d %d", m, v[1], v[NR] }'
}
row() {
  local median min max
  read -r median min max <<<"$(stats "${times[$2]}")"
  printf '| %s | %d | %d | %d |\n' "$1" "$median" "$min" "$max"
}
read -r first_median _ <<<"$(stats "${times[first]}")"
read -r second_median _ <<<"$(stats "${times[second]}")"
read -r exif_median _ <<<"$(stats "${times[exiftool]}")"

echo "Facts of $files files ($photos photos, $sounds sounds), $runs runs, $(nproc) cores; milliseconds"
echo
echo '| command | median | min | max |'
echo '|---|---:|---:|---:|'
row 'exiftool -fast -DateTimeOriginal -r' exiftool
row 'exiftool -fast2 -DateTimeOriginal -r' exiftool2
row 'pemtar-cli --taken --dimensions --duration, first run' first
row 'the same, nothing changed' second
echo
awk -v a="$first_median" -v b="$exif_median" -v c="$second_median" 'BEGIN {
  printf "First run: %.2f× exiftool -fast. Second run: %.1f%% of the first.\n", a / b, 100 * c / a }'
