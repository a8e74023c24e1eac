#!/usr/bin/env bash
# Makes songs (by default 5,000 of 3 s: Ogg Vorbis, FLAC, MP3, AAC in MP4,
# WAV and MIDI in turn, as bench/facts.sh makes them) and times
# `pemtar-cli --duration` of two builds on them, in turn, each run with no
# records kept; then compares the lengths the two kept, song by song.
#
#   bench/lengths.sh --before PATH [--cli PATH] [--files N] [--runs N] [--dir PARENT]
#
# --before is the pemtar-cli to compare with (another build's); the program
# comes from --cli, else $PEMTAR_CLI, else build/cli/pemtar-cli. Needs ffmpeg and
# python3.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
before=
files=5000
runs=7
parent=${TMPDIR:-/tmp}

usage() {
  sed -n '7p' "$0" | sed 's/^#  *//' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    -h|--help) usage ;;
    *) echo "lengths.sh: unknown argument: $1" >&2; usage ;;
  esac
done
[ -n "$before" ] || usage
for program in "$cli" "$before"; do
  [ -x "$program" ] || { echo "lengths.sh: no pemtar-cli at $program" >&2; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "lengths.sh: ffmpeg is missing" >&2; exit 1; }

. "$root/bench/kept.sh"
own_work lengths
set_dir=$work/songs
seeds=$work/seeds
mkdir -p "$set_dir" "$seeds"
ff() { ffmpeg -hide_banner -v error -y "$@"; }
tone="-f lavfi -i sine=frequency=440:duration=3"
# shellcheck disable=SC2086
{
  ff $tone -c:a libvorbis "$seeds/song.ogg"
  ff $tone -c:a flac "$seeds/song.flac"
  ff $tone -c:a libmp3lame "$seeds/song.mp3"
  ff $tone -c:a aac "$seeds/song.m4a"
  ff $tone "$seeds/song.wav"
}
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\15\0\220\74\144\203\140\200\74\0\0\377\57\0' >"$seeds/song.mid"
# Copies of their own, made in one process: a cp a file is slow on a busy
# machine.
python3 - "$seeds" "$set_dir" "$files" <<'COPY'
import shutil, sys
seeds, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
kinds = ["ogg", "flac", "mp3", "m4a", "wav", "mid"]
for i in range(count):
    kind = kinds[i % len(kinds)]
    shutil.copyfile(f"{seeds}/song.{kind}", f"{target}/track{i:05d}.{kind}")
COPY
cat "$set_dir"/* >/dev/null

# The milliseconds of one run into a fresh folder, whose facts file stays
# as NAME.facts in the work folder.
measure() {
  local program=$1 name=$2 start end
  rm -rf "$work/page.htm" "$work/page_files"
  start=$(date +%s%N)
  "$program" --no-config -q --all --duration -o "$work/page.htm" "$set_dir" >/dev/null 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; exit 1; }
  end=$(date +%s%N)
  cat "$work"/page_files/*.facts >"$work/$name.facts"
  echo $(((end - start) / 1000000))
}

declare -A times
ratios=
for ((r = 1; r <= runs; r++)); do
  a=$(measure "$before" before)
  b=$(measure "$cli" after)
  times[before]+="$a "
  times[after]+="$b "
  ratios+="$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }') "
done

stats() {
  tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s %s %s", m, v[1], v[NR] }'
}
read -r bm bl bh <<<"$(stats "${times[before]}")"
read -r am al ah <<<"$(stats "${times[after]}")"
read -r rm rl rh <<<"$(stats "$ratios")"
echo "Lengths of $files songs, $runs pairs in turn, $(nproc) cores; milliseconds, median (lowest–highest)"
echo
echo '| Reader | Time (ms) |'
echo '|---|---:|'
echo "| before ($before) | $bm ($bl–$bh) |"
echo "| this build | $am ($al–$ah) |"
echo "| this / before | ${rm}× (${rl}–${rh}) |"
echo

# Song by song, by the key both builds give a source: the same length
# within 50 ms, another, or a length only one of them read.
awk '
  FNR == 1 { next }
  { d = ""; for (i = 4; i < NF; i++) if ($i == "duration") d = $(i + 1) }
  FILENAME ~ /before/ { a[$1] = d; next }
  { b[$1] = d }
  END {
    for (k in a) {
      total++
      if (a[k] == "" && b[k] == "") neither++
      else if (a[k] == "") onlyAfter++
      else if (b[k] == "") onlyBefore++
      else if ((a[k] - b[k]) ^ 2 <= 2500) same++
      else { other++; if (other <= 5) printf "differs: %s before %s ms, now %s ms\n", k, a[k], b[k] > "/dev/stderr" }
    }
    printf "| Lengths of %d songs | |\n|---|---:|\n", total
    printf "| the same within 50 ms | %d |\n| other | %d |\n| read before only | %d |\n| read now only | %d |\n| read by neither | %d |\n",
      same, other, onlyBefore, onlyAfter, neither
  }' "$work/before.facts" "$work/after.facts"
