#!/usr/bin/env bash
# Times `pemtar-cli --watch`: how soon a page is current after one file is
# added or changed, and what that update costs in processor time against a
# fresh run of the same page (the same listing, the same new file's media);
# how many updates a burst of photos costs; and what an idle watch uses in a
# minute. Two sets: the 200,000-file tree of bench/run.sh, and 400 photos
# with --thumbnails --taken (2,000 more copied in over 10 s for the burst).
#
#   bench/watch.sh [--cli PATH] [--files N] [--photos N] [--burst N] [--runs N] [--idle S] [--dir PARENT] [--keep]
#
# The program comes from --cli, else $PEMTAR_CLI, else build/cli/pemtar-cli.
# Needs: python3, ffmpeg, exiftool, GNU time (Debian packages python3,
# ffmpeg, libimage-exiftool-perl, time).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${PEMTAR_CLI:-$root/build/cli/pemtar-cli}
files=200000
photos=400
burst=2000
runs=5
idle=60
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
    --photos) photos=$2; shift 2 ;;
    --burst) burst=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage ;;
    *) echo "watch.sh: unknown argument: $1" >&2; usage ;;
  esac
done

for tool in python3 ffmpeg exiftool /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "watch.sh: $tool is missing (apt-get install -y --no-install-recommends python3 ffmpeg libimage-exiftool-perl time)" >&2
    exit 1
  fi
done
if [ ! -x "$cli" ]; then
  echo "watch.sh: no pemtar-cli at $cli; build the project first" >&2
  exit 1
fi

. "$root/bench/kept.sh"
own_work watch

# The photos: each frame of a test picture of its own, so no two files are
# alike, with a day taken in each.
extra=$((runs * 2 + burst))
total=$((photos + extra))
echo "watch.sh: making $total photos of 1600x1200 in $work/made" >&2
mkdir -p "$work/made" "$work/photos"
ffmpeg -hide_banner -v error -f lavfi -i testsrc2=size=1600x1200:rate=25 -frames:v "$total" -q:v 5 \
  "$work/made/IMG_%05d.jpg"
exiftool -q -overwrite_original -DateTimeOriginal='2021:07:04 10:11:12' "$work/made" >/dev/null
for f in $(ls "$work/made" | head -n "$photos"); do mv "$work/made/$f" "$work/photos/"; done

export PEMTAR_BENCH_WORK=$work PEMTAR_BENCH_CLI=$cli PEMTAR_BENCH_FILES=$files PEMTAR_BENCH_RUNS=$runs \
  PEMTAR_BENCH_BURST=$burst PEMTAR_BENCH_IDLE=$idle
exec python3 - <<'PY'
import os, signal, statistics, subprocess, sys, time

work = os.environ["PEMTAR_BENCH_WORK"]
cli = os.environ["PEMTAR_BENCH_CLI"]
files = int(os.environ["PEMTAR_BENCH_FILES"])
runs = int(os.environ["PEMTAR_BENCH_RUNS"])
burst = int(os.environ["PEMTAR_BENCH_BURST"])
idle = int(os.environ["PEMTAR_BENCH_IDLE"])
tick = os.sysconf("SC_CLK_TCK")
env = dict(os.environ, XDG_RUNTIME_DIR=work + "/run", XDG_CONFIG_HOME=work + "/config")
os.makedirs(work + "/run", mode=0o700, exist_ok=True)

def log(*a):
    print("watch.sh:", *a, file=sys.stderr, flush=True)

# The tree of bench/run.sh's shape: folders of folders, the files spread
# over them evenly.
tree = work + "/tree"
folders = [tree]
for a in range(10):
    folders.append(f"{tree}/d{a}")
    for b in range(10):
        folders.append(f"{tree}/d{a}/e{b}")
        for c in range(10):
            folders.append(f"{tree}/d{a}/e{b}/f{c}")
log(f"making {files} files in {len(folders)} folders in {tree}")
for f in folders:
    os.makedirs(f, exist_ok=True)
for i in range(files):
    with open(f"{folders[i % len(folders)]}/file{i:06d}.dat", "wb") as out:
        out.write(b"x" * (i % 4096))

def stat_cpu(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime, stime, cutime, cstime: fields 14-17 of stat(5), from the state on.
    return sum(int(x) for x in fields[11:15]) / tick

def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid:
                    found.append(int(entry))
            except OSError:
                pass
    return found

def tree_cpu(pid):
    # The watch and every worker it still has, with those it reaped.
    total = stat_cpu(pid)
    for child in children(pid):
        try:
            total += stat_cpu(child)
        except OSError:
            pass
    return total

def switches(pid):
    voluntary = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    voluntary += int(line.split()[1])
    return voluntary

def fresh_cpu(args):
    result = subprocess.run(["/usr/bin/time", "-f", "%U %S", cli] + args, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    user, system = result.stderr.strip().splitlines()[-1].split()
    return float(user) + float(system)

class Watch:
    def __init__(self, args, page):
        self.err = open(page + ".err", "w+")
        self.page = page
        self.proc = subprocess.Popen([cli, "--watch"] + args + ["-o", page], env=env,
                                     stdout=subprocess.DEVNULL, stderr=self.err)
        self.wait_lines("watching", 1, 600)

    def text(self):
        self.err.seek(0)
        return self.err.read()

    def updates(self):
        return self.text().count("updated in ")

    def wait_lines(self, part, n, limit=120):
        end = time.monotonic() + limit
        while self.text().count(part) < n:
            if time.monotonic() > end or self.proc.poll() is not None:
                raise SystemExit("watch.sh: the watch did not say '%s':\n%s" % (part, self.text()))
            time.sleep(0.005)

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait()

def shows(page, name):
    try:
        with open(page, "rb") as f:
            return name.encode() in f.read()
    except OSError:
        return False

def inode(path):
    try:
        return os.stat(path).st_ino
    except OSError:
        return None

def one_file(label, args, make_file):
    page = f"{work}/{label}-watched.htm"
    fresh_page = f"{work}/{label}-fresh.htm"
    watch = Watch(args, page)
    fresh_cpu(args + ["-o", fresh_page])  # its companion folder filled, as the watch's is
    rows = []
    for i in range(runs):
        for kind in ("added", "changed"):
            before = tree_cpu(watch.proc.pid)
            updates = watch.updates()
            old = inode(page)
            make_file(i, kind)
            closed = time.monotonic()
            # Current once the new page has replaced the old one.
            while inode(page) == old:
                time.sleep(0.002)
            current = time.monotonic() - closed
            watch.wait_lines("updated in ", updates + 1)
            time.sleep(0.3)  # the workers reaped
            used = tree_cpu(watch.proc.pid) - before
            fresh = fresh_cpu(args + ["-o", fresh_page])
            rows.append((kind, current, used, fresh))
    watch.stop()
    return rows

def summary(values):
    return "%.2f (%.2f–%.2f)" % (statistics.median(values), min(values), max(values))

# The tree: one file added, then the same file grown.
tree_args = ["--no-config", "--all", "--subfolders", "--size", "--created", "--updated", tree]
def tree_file(i, kind):
    path = f"{tree}/d3/e4/f5/new{i}.dat"
    with open(path, "ab") as out:
        out.write(b"y" * (100 if kind == "added" else 5000))
    return path
log("the tree: one file added or changed, %d rounds" % runs)
tree_rows = one_file("tree", tree_args, tree_file)

photos = work + "/photos"
made = sorted(os.listdir(work + "/made"))
photo_args = ["--no-config", "--types", "jpg", "--thumbnails", "--taken", photos]
def photo_file(i, kind):
    source = f"{work}/made/{made.pop()}"
    target = f"{photos}/NEW_{i:03d}.jpg"
    with open(source, "rb") as f:
        data = f.read()
    with open(target, "wb") as out:
        out.write(data)
    return target
# A changed photo is another picture written over the same name.
log("the photos: one photo added or replaced, %d rounds" % runs)
photo_rows = one_file("photos", photo_args, photo_file)

print()
print("| Set | Change | Page current after (s) | Update CPU (s) | Fresh run CPU (s) | Update / fresh run |")
print("|---|---|---:|---:|---:|---:|")
for label, rows in (("{:,} files".format(files), tree_rows), ("%d photos, `--thumbnails --taken`" % len(os.listdir(photos)), photo_rows)):
    for kind in ("added", "changed"):
        chosen = [r for r in rows if r[0] == kind]
        print("| %s | one file %s | %s | %s | %s | %s |" % (
            label, kind, summary([r[1] for r in chosen]), summary([r[2] for r in chosen]),
            summary([r[3] for r in chosen]), summary([r[2] / r[3] for r in chosen])))

# The burst: photos copied in one by one over ten seconds.
page = f"{work}/burst.htm"
watch = Watch(photo_args, page)
names = made[:burst]
log(f"the burst: {len(names)} photos over 10 s")
start = time.monotonic()
for i, name in enumerate(names):
    with open(f"{work}/made/{name}", "rb") as f:
        data = f.read()
    with open(f"{photos}/{name}", "wb") as out:
        out.write(data)
    pause = start + 10.0 * (i + 1) / len(names) - time.monotonic()
    if pause > 0:
        time.sleep(pause)
copied = time.monotonic()
while not all(shows(page, n) for n in names[-1:]):
    time.sleep(0.01)
current = time.monotonic() - copied
time.sleep(3)
with open(page, "rb") as f:
    text = f.read()
thumbnails = sum(1 for n in os.listdir(photos) if n.encode() in text)
shown = text.count(b"<IMG src=\"burst_files/")
print()
print("| Burst | Updates | Page current after the copy (s) | Photos on the page | With a thumbnail |")
print("|---|---:|---:|---:|---:|")
print("| %d photos over 10 s | %d | %.2f | %d of %d | %d |" % (
    len(names), watch.updates(), current, thumbnails, len(os.listdir(photos)), shown))

# Idle: nothing changes for a minute.
log(f"idle for {idle} s")
time.sleep(2)
cpu0, switches0 = tree_cpu(watch.proc.pid), switches(watch.proc.pid)
threads = len(os.listdir(f"/proc/{watch.proc.pid}/task"))
workers = len(children(watch.proc.pid))
time.sleep(idle)
cpu1, switches1 = tree_cpu(watch.proc.pid), switches(watch.proc.pid)
watch.stop()
print()
print("| Idle | Processor time (s) | Voluntary context switches | Threads | Workers left |")
print("|---|---:|---:|---:|---:|")
print("| %d s, after the burst | %.2f | %d | %d | %d |" % (idle, cpu1 - cpu0, switches1 - switches0, threads, workers))
PY
