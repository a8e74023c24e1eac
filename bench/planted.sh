#!/usr/bin/env bash
# Writes a page of 200 small files with --all --taken --dimensions --duration, so
# that its companion folder holds a list and the page's facts, then plants
# there what another user who may write the folder could: a facts file of
# 200 MB of records and twenty lists of 16 MiB that name a page that
# stands. Then times the same run with and without those files in turns,
# each under /usr/bin/time -v, and prints a Markdown table of medians with
# the fastest and slowest run, the largest resident size, and whether the
# planted files are all still there (nothing pruned on their account).
#
#   bench/planted.sh [--cli PATH] [--before PATH] [--runs N] [--dir PARENT] [--keep]
#
# The program comes from --cli, else $PEMTAR_CLI, else build/cli/pemtar-cli;
# --before adds an earlier build's runs over the planted folder to the turns.
# Needs: GNU time (Debian package time).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
before=
runs=5
parent=${TMPDIR:-/tmp}
keep=0

usage() {
  sed -n '11p' "$0" | sed 's/^#  *//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage ;;
    *) echo "planted.sh: unknown argument: $1" >&2; usage ;;
  esac
done

if [ ! -x /usr/bin/time ]; then
  echo "planted.sh: /usr/bin/time is missing (apt-get install -y time)" >&2
  exit 1
fi
for program in "$cli" ${before:+"$before"}; do
  if [ ! -x "$program" ]; then
    echo "planted.sh: no pemtar-cli at $program; build the project first" >&2
    exit 1
  fi
done

. "$root/bench/kept.sh"
own_work planted
mkdir -p "$work/src"
for i in $(seq 1 200); do printf 'file %d\n' "$i" >"$work/src/note$i.txt"; done

# One folder with the page's own files only, one with the planted files too;
# index.html stands in both, so the planted lists are of a page that exists.
page_run() { # PROGRAM FOLDER
  "$1" -q --all --taken --dimensions --duration -o "$2/index.htm" "$work/src" >/dev/null
}
for folder in clean planted; do
  mkdir -p "$work/$folder"
  echo page >"$work/$folder/index.html"
  page_run "$cli" "$work/$folder"
done
companion=$work/planted/index_files
facts=$companion/00112233445566778899aabbccddeeff.facts
{
  echo 'pemtar facts 3'
  (yes '0123456789abcdef0123456789abcdef image read 2021 7 4 640 480 - - - -' || true) | head -c 200000000
} >"$facts"
named=$(printf '%s\n' "$companion"/*.facts | grep -v 00112233 | head -1)
for i in $(seq 1 20); do
  {
    echo 'page index.html'
    basename "$named"
    (yes "$(printf '%032x.jpg' "$i")" || true) | head -c $((16 * 1024 * 1024 - 16 - 39))
  } >"$companion/.pemtar-uses-planted$i"
done
planted_before=$(stat -c '%n %s' "$facts" "$companion"/.pemtar-uses-planted*)

results=$work/results.txt
: >"$results"
loads=()
timed() { # LABEL PROGRAM FOLDER
  local stats=$work/time.txt
  /usr/bin/time -v -o "$stats" "$2" -q --all --taken --dimensions --duration -o "$3/index.htm" "$work/src" \
    >/dev/null 2>"$work/stderr.txt" || true
  local seconds rss
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$stats" |
    awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$stats")
  echo "$1 $seconds $rss" >>"$results"
}
for round in $(seq 1 "$runs"); do
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  timed clean "$cli" "$work/clean"
  timed planted "$cli" "$work/planted"
  if [ -n "$before" ]; then timed before "$before" "$work/planted"; fi
done
warning=$(head -1 "$work/stderr.txt")
if [ "$(stat -c '%n %s' "$facts" "$companion"/.pemtar-uses-planted* 2>/dev/null)" = "$planted_before" ]; then kept=yes; else kept=no; fi

python3 - "$results" "$(nproc)" "${loads[*]}" "$kept" "$warning" <<'PY'
import statistics, sys
results, cores, loads, kept, warning = sys.argv[1:]
runs = {}
for line in open(results):
    label, seconds, rss = line.split()
    runs.setdefault(label, []).append((float(seconds), int(rss) / 1024))
loads = [float(l) for l in loads.split()]
print("200 files, %s cores, %d rounds in turn, load average %.0f (%.0f–%.0f)."
      % (cores, len(runs["clean"]), statistics.median(loads), min(loads), max(loads)))
print()
print("| Run | Time | Largest resident size | Target |")
print("|---|---:|---:|---:|")
names = {"clean": "the page's own files only",
         "planted": "with a 200 MB facts file and twenty 16 MiB lists planted",
         "before": "the build before, planted"}
for label in ("clean", "planted", "before"):
    if label not in runs:
        continue
    times = [t for t, _ in runs[label]]
    rss = max(r for _, r in runs[label])
    target = "under 2 s, 200 MiB" if label == "planted" else ""
    print("| %s | %.2f s (%.2f–%.2f) | %.0f MiB | %s |"
          % (names[label], statistics.median(times), min(times), max(times), rss, target))
print()
print("Planted files all still there after the runs: %s." % kept)
print("The planted run says: %s" % (warning or "nothing"))
PY
