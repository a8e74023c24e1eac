#!/usr/bin/env bash
# Times pemtar-cli against find and tree on one generated tree of many files,
# with warm caches, then pemtar-cli and find with cold caches where the page
# cache may be dropped, and prints Markdown tables for the README.
#
#   bench/run.sh [--cli PATH] [--files N] [--runs N] [--dir PARENT] [--keep] [--floor] [--cpus LIST] [--busy N] [--full-cache] [--warm-only] [--tree DIR]
#
# --floor adds bench/floor.c, which walks the tree with readdir and statx on
# 16 threads and writes the page's byte count with one fdatasync and a
# rename: the least the job can cost. --cpus runs every command under
# `taskset -c LIST`; --busy starts N busy loops per core of those CPUs for
# the whole run; --full-cache fills the page cache first with a file larger
# than the free memory, read once, as on a desktop in use. --warm-only
# skips the cold runs. --tree times an existing tree (one this script made,
# for the same figures) instead of making one.
# The commands run in turn, round after round, and each ratio is taken pair
# by pair, pemtar-cli against the find run right after it, so a slow spell of
# a busy machine hits both sides of a pair alike. Figures are medians, with
# the lowest and highest in brackets.
#
# Cold runs write to /proc/sys/vm/drop_caches before each command, so they
# need root; elsewhere they are skipped with a note.
# The binary comes from --cli, else $PEMTAR_CLI, else build/cli/pemtar-cli.
# Needs: python3, find, tree, GNU time (Debian packages python3, findutils,
# tree, time).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
files=200000
runs=9
parent=${TMPDIR:-/tmp}
keep=0
floor=0
cpus=
busy=0
full_cache=0
warm_only=0
given_tree=

usage() {
  sed -n '5p' "$0" | sed 's/^#  *//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --floor) floor=1; shift ;;
    --cpus) cpus=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    --full-cache) full_cache=1; shift ;;
    --warm-only) warm_only=1; shift ;;
    --tree) given_tree=$(cd "$2" && pwd); shift 2 ;;
    -h|--help) usage ;;
    *) echo "run.sh: unknown argument: $1" >&2; usage ;;
  esac
done

for tool in /usr/bin/time tree find python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "run.sh: $tool is missing (apt-get install -y --no-install-recommends time tree findutils python3)" >&2
    exit 1
  fi
done

have_cli=0
if [ -x "$cli" ]; then
  have_cli=1
  cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
else
  echo "run.sh: no pemtar-cli at $cli; timing find and tree only" >&2
fi

work=$(mktemp -d "$parent/pemtar-bench.XXXXXX")
loops=()
cleanup() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$work/filler"
  if [ "$keep" = 1 ]; then
    echo "run.sh: tree kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
tree_dir=$work/tree
mkdir -p "$work/config" "$work/out"

if [ -n "$given_tree" ]; then
  tree_dir=$given_tree
  folders=$(find "$tree_dir" -type d | wc -l)
  files=$(( $(find "$tree_dir" | wc -l) - folders ))
else
echo "run.sh: making $files files under $tree_dir" >&2
folders=$(python3 - "$tree_dir" "$files" <<'PY'
import os, random, sys

top, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240601)

# Folders three levels deep, like year/event/camera, with a few files at
# every level so that both the descent and the listing order are exercised.
dirs = [top]
for a in range(10):
    da = os.path.join(top, f"{2010 + a}")
    dirs.append(da)
    for b in range(10):
        db = os.path.join(da, f"event {b:02d}")
        dirs.append(db)
        for c in range(10):
            dirs.append(os.path.join(db, f"cam{c}"))
for d in dirs:
    os.makedirs(d, exist_ok=True)
print(len(dirs))

kinds = [
    ("IMG_", "jpg", 30), ("DSC", "JPG", 10), ("anim", "gif", 6),
    ("song ", "mp3", 12), ("tune", "mid", 4), ("tune", "MID", 1),
    ("clip", "mov", 4), ("clip", "mpg", 3), ("notes", "txt", 10),
    ("page", "html", 6), ("scan", "bmp", 3), ("voice", "wav", 3),
    ("shot", "png", 4), ("doc", "pdf", 2), ("pack", "zip", 1),
    ("README", "", 1),
]
weights = [k[2] for k in kinds]
# Names that make the page escape, percent-encode or convert code pages.
oddities = ["", "", "", "", "", "", "", "", " & co", " #2", " 100%", "写真", "é"]

for i in range(count):
    prefix, ext, _ = rng.choices(kinds, weights)[0]
    name = f"{prefix}{i:06d}{rng.choice(oddities)}"
    if ext:
        name += "." + ext
    path = os.path.join(rng.choice(dirs), name)
    # Sparse sizes: real-looking size cells without real disk use.
    size = 0 if rng.random() < 0.2 else int(10 ** rng.uniform(1, 8))
    with open(path, "wb") as f:
        if size:
            f.truncate(size)
PY
)
fi

# A fresh profile and the default code page, so the user's own choices do not
# change what is measured.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/config
unset PEMTAR_CODEPAGE

names=()
outputs=()
commands=()
if [ "$have_cli" = 1 ]; then
  names+=(pemtar); outputs+=("$work/out/page.htm")
  commands+=("$(printf '%q ' "$cli" --all --subfolders --size --created --updated -q -o "$work/out/page.htm" "$tree_dir") >/dev/null")
fi
names+=(find); outputs+=("$work/out/find.txt")
commands+=("$(printf '%q ' find "$tree_dir" -printf '%p %s %T@\n') >$(printf '%q' "$work/out/find.txt")")
names+=(tree); outputs+=("$work/out/tree.htm")
commands+=("$(printf '%q ' tree -H . -s -D -a -o "$work/out/tree.htm" "$tree_dir")")

run_as=
[ -n "$cpus" ] && run_as="taskset -c $cpus "
if [ "$floor" = 1 ]; then
  cc -O2 -pthread -o "$work/floor" "$root/bench/floor.c"
  # The page's own byte count, from one run before the rounds.
  eval "${commands[0]}"
  page_bytes=$(stat -c %s "$work/out/page.htm")
  names+=(floor); outputs+=("$work/out/floor.htm")
  commands+=("$(printf '%q ' "$work/floor" "$tree_dir" "$work/out/floor.htm" "$page_bytes")")
fi
for i in "${!commands[@]}"; do commands[$i]="$run_as${commands[$i]}"; done

if [ "$full_cache" = 1 ]; then
  # Larger than what is free, read once: the cache is full when the rounds
  # begin, and the page has to take its room from it.
  avail_kib=$(awk '/MemAvailable/ {print $2}' /proc/meminfo)
  echo "run.sh: filling the page cache with $(( avail_kib / 1048576 + 2 )) GiB" >&2
  dd if=/dev/zero of="$work/filler" bs=1M count=$(( avail_kib / 1024 + 2048 )) status=none
  cat "$work/filler" >/dev/null
fi

if [ "$busy" -gt 0 ]; then
  loop_cpus=$(nproc)
  [ -n "$cpus" ] && loop_cpus=$(taskset -c "$cpus" nproc)
  for ((l = 0; l < busy * loop_cpus; l++)); do
    ${run_as}sh -c 'while :; do :; done' &
    loops+=($!)
  done
  echo "run.sh: ${#loops[@]} busy loops running" >&2
fi

# Prints "seconds peak_kib" for one run; the wall time is taken here in
# nanoseconds because GNU time rounds to hundredths.
measure() {
  local timing=$work/time.txt start end
  start=$(date +%s%N)
  if ! /usr/bin/time -f '%M' -o "$timing" bash -c "exec $1" 2>"$work/stderr.txt"; then
    echo "run.sh: failed: $1" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -n 1 "$timing")"
}

for i in "${!names[@]}"; do
  measure "${commands[$i]}" >/dev/null
done

# One line per run: "phase name milliseconds peak_kib round".
results=$work/results.txt
: >"$results"
for ((r = 1; r <= runs; r++)); do
  for i in "${!names[@]}"; do
    read -r ms kib <<<"$(measure "${commands[$i]}")"
    echo "warm ${names[$i]} $ms $kib $r" >>"$results"
  done
done

# Cold: the page cache is dropped before each command, so the folders and the
# statuses come from the disk. Only pemtar-cli and find, the two the targets
# compare.
drop_caches() {
  sync && { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null
}
cold=0
if [ "$warm_only" = 1 ]; then
  cold=2
  echo "run.sh: warm runs only" >&2
elif [ "$have_cli" = 1 ] && drop_caches; then
  cold=1
  for ((r = 1; r <= runs; r++)); do
    for i in 0 1; do
      drop_caches
      read -r ms kib <<<"$(measure "${commands[$i]}")"
      echo "cold ${names[$i]} $ms $kib $r" >>"$results"
    done
  done
else
  echo "run.sh: the page cache cannot be dropped here (needs root); no cold runs" >&2
fi

sizes=$work/sizes.txt
: >"$sizes"
for i in "${!names[@]}"; do
  echo "${names[$i]} $(stat -c %s "${outputs[$i]}")" >>"$sizes"
done

python3 - "$results" "$sizes" "$files" "$folders" "$runs" "$(${run_as}nproc)" \
  "$(df --output=fstype "$tree_dir" | tail -n 1)" "$cold" "$(cut -d' ' -f1 /proc/loadavg)" "${#loops[@]}" "$full_cache" <<'PY'
import statistics, sys

results, sizes, files, folders, runs, cores, fs, cold, load, loops, full = sys.argv[1:]
runs = {}
for line in open(results):
    phase, name, ms, kib, round_ = line.split()
    runs.setdefault((phase, name), {})[int(round_)] = (int(ms) / 1000, int(kib))
out = dict((n, int(b)) for n, b in (l.split() for l in open(sizes)))
label = {
    "pemtar": "`pemtar-cli --all --subfolders --size --created --updated`",
    "find": "`find TREE -printf '%p %s %T@\\n'`",
    "tree": "`tree -H . -s -D -a`",
    "floor": "`bench/floor.c` (readdir and statx on 16 threads, the page's bytes, one fdatasync)",
}

def spread(values, unit="", digits=2):
    f = "%%.%df" % digits
    return (f + "%s (" + f + "–" + f + ")") % (statistics.median(values), unit, min(values), max(values))

def ratios(phase, a, b):
    pa, pb = runs.get((phase, a), {}), runs.get((phase, b), {})
    return [pa[r][0] / pb[r][0] for r in sorted(pa) if r in pb]

print("%s files in %s folders, %s, %s cores; %d rounds, the commands in turn; medians, lowest to highest in brackets."
      % (files, folders, fs, cores, len(runs[("warm", "find")])))
print("Load average %s at the end; %s busy loops; page cache %s." % (load, loops, "filled first" if full == "1" else "as it was"))
print()
print("| Command | Time (s) | Peak RSS (MiB) | Output (MiB) |")
print("|---|---:|---:|---:|")
for name in ("pemtar", "find", "tree", "floor"):
    if ("warm", name) not in runs:
        continue
    times = [t for t, _ in runs[("warm", name)].values()]
    peak = max(k for _, k in runs[("warm", name)].values()) / 1024
    print("| %s | %s | %.1f | %.1f |" % (label[name], spread(times), peak, out[name] / 1048576))
if ("warm", "pemtar") not in runs:
    sys.exit()
print()
print("| Measure | Value | Target | Met |")
print("|---|---:|---:|---|")
def verdict(what, values, target, bound):
    print("| %s | %s | %s | %s |" % (what, spread(values, "×"), target, "yes" if statistics.median(values) <= bound else "no"))
verdict("pemtar-cli time / find time, pair by pair", ratios("warm", "pemtar", "find"), "at most 0.8×", 0.8)
verdict("pemtar-cli time / tree time, pair by pair", ratios("warm", "pemtar", "tree"), "below 1×", 0.999)
if ("warm", "floor") in runs:
    verdict("pemtar-cli time / floor time, pair by pair", ratios("warm", "pemtar", "floor"), "at most 1.15×", 1.15)
peaks = [k * 1024 / out["pemtar"] for _, k in runs[("warm", "pemtar")].values()]
verdict("pemtar-cli peak RSS / page size", peaks, "at most 0.5×", 0.5)
if cold == "1":
    cold_p = [t for t, _ in runs[("cold", "pemtar")].values()]
    cold_f = [t for t, _ in runs[("cold", "find")].values()]
    verdict("cold: pemtar-cli %.2f s / find %.2f s, pair by pair" % (statistics.median(cold_p), statistics.median(cold_f)),
            ratios("cold", "pemtar", "find"), "at most 0.4×", 0.4)
elif cold == "2":
    print("| cold caches | not run (--warm-only) | at most 0.4× | |")
else:
    print("| cold caches | skipped: the page cache could not be dropped | at most 0.4× | |")
per_file = [t * 1e6 / int(files) for t, _ in runs[("warm", "pemtar")].values()]
print()
print("Per file: %s µs warm, %.0f bytes of peak RSS." % (spread(per_file, "", 2),
      max(k for _, k in runs[("warm", "pemtar")].values()) * 1024 / int(files)))
PY
