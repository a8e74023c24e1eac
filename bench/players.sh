#!/usr/bin/env bash
# Times pemtar-cli --players on twenty 30-second clips of every video kind
# and ten of every sound kind, against the same conversions by the ffmpeg and
# fluidsynth programs run with xargs over all cores; then once more with
# nothing changed. Prints a Markdown table for the README.
#
#   bench/players.sh [--cli PATH] [--dir PARENT] [--keep]
#
# pemtar-cli is build/cli/pemtar-cli (or --cli). Needs: ffmpeg, fluidsynth,
# timgm6mb-soundfont, python3, procps, GNU time (Debian packages of those
# names, and time).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=$root/build/cli/pemtar-cli
parent=${TMPDIR:-/tmp}
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) sed -n '7p' "$0" | sed 's/^#  *//' >&2; exit 2 ;;
  esac
done
font=/usr/share/sounds/sf2/TimGM6mb.sf2
for tool in ffmpeg ffprobe fluidsynth python3 ps /usr/bin/time "$cli"; do
  command -v "$tool" >/dev/null || { echo "players.sh: $tool is missing" >&2; exit 1; }
done
[ -r "$font" ] || { echo "players.sh: $font is missing (timgm6mb-soundfont)" >&2; exit 1; }
jobs=$(nproc)

. "$root/bench/kept.sh"
own_work players
src=$work/src
mkdir -p "$src" "$work/made" "$work/plain"

echo "players.sh: making the clips in $src" >&2
{
  for i in $(seq -w 1 20); do
    v="-f lavfi -i testsrc2=size=640x360:rate=25:duration=30 -f lavfi -i sine=frequency=$((200 + 10#$i * 20)):duration=30"
    echo "$v -c:v mpeg2video -q:v 4 -c:a mp2 -f mpeg $src/clip$i.mpg"
    echo "$v -c:v mpeg1video -q:v 4 -c:a mp2 -f mpeg $src/clip$i.mpeg"
    echo "$v -c:v mpeg4 -q:v 4 -c:a libmp3lame $src/clip$i.avi"
    echo "$v -c:v libx264 -preset veryfast -c:a aac $src/clip$i.mov"
    echo "$v -c:v mjpeg -q:v 5 -c:a pcm_s16le -f mov $src/clip$i.move"
  done
  for i in $(seq -w 1 10); do
    a="-f lavfi -i sine=frequency=$((300 + 10#$i * 30)):duration=30 -ac 2"
    echo "$a -c:a libmp3lame $src/song$i.mp3"
    echo "$a -c:a pcm_s16le $src/song$i.wav"
    echo "$a -c:a pcm_s16le -f wav $src/song$i.wave"
  done
} | xargs -P "$jobs" -L 1 ffmpeg -hide_banner -v error -nostdin -y

python3 - "$src" <<'PY'
import struct, sys
# Thirty seconds at 120 beats a minute: a melody over a bass line.
def quantity(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)
for seed in range(1, 11):
    events = bytearray(quantity(0) + bytes([0xC0, seed % 8]) + quantity(0) + bytes([0xC1, 33]))
    scale = [60, 62, 64, 65, 67, 69, 71, 72]
    for beat in range(60):
        note = scale[(beat * 3 + seed) % 8]
        events += quantity(0) + bytes([0x90, note, 100]) + quantity(0) + bytes([0x91, note - 24, 80])
        events += quantity(480) + bytes([0x80, note, 0]) + quantity(0) + bytes([0x81, note - 24, 0])
    events += quantity(0) + bytes([0xFF, 0x2F, 0])
    data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(events)) + events
    for extension in ("mid", "midi"):
        with open(f"{sys.argv[1]}/tune{seed:02d}.{extension}", "wb") as f:
            f.write(data)
PY
files=("$src"/*)
echo "players.sh: ${#files[@]} files" >&2

# The same conversions as the maker's, by hand: video to WebM (VP8, Opus)
# with its poster, misnamed WAV copied, MIDI rendered and encoded to Opus.
# MP3 and WAV play as they are and cost nothing here.
plain=$work/plain
ff="ffmpeg -hide_banner -nostdin -v error -y -threads 1"
for f in "${files[@]}"; do
  b=$plain/$(basename "$f")
  case $f in
    *.mpg|*.mpeg|*.avi|*.mov|*.move)
      echo "$ff -i $f -filter_complex_threads 1 -filter_complex '[0:v:0]split=2[m][f];[m]scale=640:360:flags=bilinear,setsar=1,format=yuv420p[c];[f]setpts=PTS-STARTPTS,trim=duration=1,scale=320:180,setsar=1,thumbnail=25[p]' -map '[c]' -map 0:a:0 -threads 1 -c:v libvpx -deadline realtime -cpu-used 16 -crf 10 -b:v 1500k -ac 2 -c:a libopus -b:a 96k -f webm $b.webm -map '[p]' -threads 1 -frames:v 1 -c:v mjpeg -q:v 3 -f mjpeg $b.jpg" ;;
    *.wave) echo "$ff -i $f -map 0:a:0 -c:a copy -f wav $b.wav" ;;
    *.mid|*.midi)
      echo "fluidsynth -n -i -q -r 48000 -T wav -F $b.wav $font $f && $ff -f wav -i $b.wav -t 30 -ac 2 -c:a libopus -b:a 128k -f ogg $b.ogg && rm $b.wav" ;;
  esac
done >"$work/plain.txt"

# Runs one command; prints "milliseconds cpu_seconds peak_MiB", the peak
# being the largest sum of the resident sizes of the command and all its
# processes, sampled. The processor time of every process is counted too: on
# a busy machine it shows the work done better than the wall clock.
measure() {
  local start end peak=0 pid now
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S' -o "$work/cpu.txt" bash -c "$1" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    now=$(ps -e -o pid=,ppid=,rss= | awk -v top="$pid" '
      { parent[$1] = $2; rss[$1] = $3 }
      END { for (p in rss) { q = p; while (q != "" && q != top && q > 1) q = parent[q]; if (q == top) sum += rss[p] } print sum + 0 }')
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.05
  done
  wait "$pid" || { echo "players.sh: failed: $1" >&2; tail "$work/err.txt" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(awk '{ printf "%.0f", $1 + $2 }' "$work/cpu.txt") $(( peak / 1024 ))"
}

page=$work/made/index.htm
export XDG_CONFIG_HOME=$work/config
maker="$(printf '%q ' "$cli" -q --no-config -o "$page" --all --players "$src")"
plainrun="xargs -P $jobs -d '\n' -I{} sh -c {} <$(printf '%q' "$work/plain.txt")"

# The conversions by hand run before and after the maker, and the faster
# run counts, so a busy spell of the machine does not favour the maker.
echo "players.sh: ffmpeg and fluidsynth by hand" >&2
read -r by_hand by_hand_cpu by_hand_mem < <(measure "$plainrun")
echo "players.sh: pemtar-cli --players, first run" >&2
read -r first first_cpu first_mem < <(measure "$maker")
players=$(grep -a -c -E '<(AUDIO|VIDEO) ' "$page" || true)
cannot=$(( ${#files[@]} - players ))
touch "$work/before-second"
echo "players.sh: pemtar-cli --players, nothing changed" >&2
read -r second second_cpu second_mem < <(measure "$maker")
folder=$work/made/index_files
copies=$(find "$folder" -type f -name '*.*' ! -name '.*' | wc -l)
rewritten=$(find "$folder" -type f ! -name '.*' -newer "$work/before-second" | wc -l)
reused=$(( copies - rewritten ))
echo "players.sh: ffmpeg and fluidsynth by hand, again" >&2
rm -f "$plain"/*
read -r again again_cpu again_mem < <(measure "$plainrun")
if [ "$again" -lt "$by_hand" ]; then by_hand=$again; by_hand_mem=$again_mem; fi
[ "$again_cpu" -lt "$by_hand_cpu" ] && by_hand_cpu=$again_cpu

seconds() { awk -v ms="$1" 'BEGIN { printf "%.2f", ms / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "| Run | Time (s) | Processor time (s) | Peak memory (MiB) |"
echo "|---|---:|---:|---:|"
echo "| \`pemtar-cli --players\`, first run | $(seconds "$first") | $first_cpu | $first_mem |"
echo "| the same, nothing changed ($reused files reused, $rewritten written) | $(seconds "$second") | $second_cpu | $second_mem |"
echo "| \`ffmpeg\` and \`fluidsynth\` with \`xargs -P $jobs\` | $(seconds "$by_hand") | $by_hand_cpu | $by_hand_mem |"
echo
echo "| Measure | Value | Target |"
echo "|---|---:|---:|"
echo "| pemtar-cli / by hand, time | $(ratio "$first" "$by_hand")× | at most 1× |"
echo "| pemtar-cli / by hand, processor time | $(ratio "$first_cpu" "$by_hand_cpu")× | at most 1× |"
echo "| nothing changed / first run | $(ratio "$(( second * 100 ))" "$first")% | below 10% |"
echo
echo "${#files[@]} files, $cannot without a player; $jobs cores."
