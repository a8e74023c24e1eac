#!/usr/bin/env bash
# Times pemtar-cli against find and tree on one generated tree of many files,
# with warm caches, then pemtar-cli and find with cold caches where the page
# cache may be dropped, and prints Markdown tables for the README.
#
#   bench/run.sh [--cli PATH] [--files N] [--runs N] [--dir PARENT] [--keep]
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
runs=3
parent=${TMPDIR:-/tmp}
keep=0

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
cleanup() {
  if [ "$keep" = 1 ]; then
    echo "run.sh: tree kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
tree_dir=$work/tree
mkdir -p "$work/config" "$work/out"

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

declare -A best_ms peak_kib
for ((r = 1; r <= runs; r++)); do
  # One round runs every command in turn, so a slow spell of the machine
  # hits all of them alike.
  for i in "${!names[@]}"; do
    result=$(measure "${commands[$i]}")
    read -r ms kib <<<"$result"
    n=${names[$i]}
    if [ -z "${best_ms[$n]:-}" ] || [ "$ms" -lt "${best_ms[$n]}" ]; then
      best_ms[$n]=$ms
    fi
    if [ -z "${peak_kib[$n]:-}" ] || [ "$kib" -gt "${peak_kib[$n]}" ]; then
      peak_kib[$n]=$kib
    fi
  done
done

# Cold: the page cache is dropped before each command, so the folders and the
# statuses come from the disk. Only pemtar-cli and find, the two the targets
# compare.
drop_caches() {
  sync && { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null
}
declare -A cold_ms
cold=0
if [ "$have_cli" = 1 ] && drop_caches; then
  cold=1
  for ((r = 1; r <= runs; r++)); do
    for i in 0 1; do
      drop_caches
      result=$(measure "${commands[$i]}")
      read -r ms kib <<<"$result"
      n=${names[$i]}
      if [ -z "${cold_ms[$n]:-}" ] || [ "$ms" -lt "${cold_ms[$n]}" ]; then
        cold_ms[$n]=$ms
      fi
    done
  done
else
  echo "run.sh: the page cache cannot be dropped here (needs root); no cold runs" >&2
fi

{
  for i in "${!names[@]}"; do
    n=${names[$i]}
    echo "$n ${best_ms[$n]} ${peak_kib[$n]} $(stat -c %s "${outputs[$i]}") ${cold_ms[$n]:--}"
  done
} | awk -v cold="$cold" -v files="$files" -v folders="$folders" -v runs="$runs" -v cores="$(nproc)" \
        -v fs="$(df --output=fstype "$tree_dir" | tail -n 1)" '
  { ms[$1] = $2; kib[$1] = $3; out[$1] = $4; cms[$1] = $5; order[NR] = $1 }
  END {
    label["pemtar"] = "`pemtar-cli --all --subfolders --size --created --updated`"
    label["find"] = "`find TREE -printf '\''%p %s %T@\\n'\''`"
    label["tree"] = "`tree -H . -s -D -a`"
    printf "%d files in %d folders, %s, %d cores; best of %d warm runs, peak RSS the highest of them.\n\n", \
      files, folders, fs, cores, runs
    print "| Command | Time (s) | Peak RSS (MiB) | Output (MiB) |"
    print "|---|---:|---:|---:|"
    for (i = 1; i <= NR; i++) {
      n = order[i]
      printf "| %s | %.2f | %.1f | %.1f |\n", label[n], ms[n] / 1000, kib[n] / 1024, out[n] / 1048576
    }
    if (!("pemtar" in ms)) exit
    print ""
    print "| Measure | Value | Target | Met |"
    print "|---|---:|---:|---|"
    ratio = ms["pemtar"] / ms["find"]
    verdict("pemtar-cli time / find time", ratio, "at most 1.2×", ratio <= 1.2)
    ratio = ms["pemtar"] / ms["tree"]
    verdict("pemtar-cli time / tree time", ratio, "below 1×", ratio < 1)
    ratio = kib["pemtar"] * 1024 / out["pemtar"]
    verdict("pemtar-cli peak RSS / page size", ratio, "at most 1.3×", ratio <= 1.3)
    if (cold) {
      ratio = cms["pemtar"] / cms["find"]
      verdict(sprintf("cold: pemtar-cli %.2f s / find %.2f s", cms["pemtar"] / 1000, cms["find"] / 1000), \
              ratio, "at most 0.7×", ratio <= 0.7)
    } else {
      print "| cold caches | skipped: the page cache could not be dropped | at most 0.7× | |"
    }
  }
  function verdict(what, value, target, met) {
    printf "| %s | %.2f× | %s | %s |\n", what, value, target, (met ? "yes" : "no")
  }'
