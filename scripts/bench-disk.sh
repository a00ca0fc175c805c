#!/usr/bin/env bash
# Speed test comparison: `diskfacts-cli bench` and fio (sequential 1 MiB blocks, direct I/O, the write
# including its flush) on the same file system and the same size. By default a loop-mounted ext4 image
# under /tmp (needs root); with a folder as the second argument, that folder's file system instead.
# The two tools take turns at going first over an even number of rounds (ROUNDS, default 4; an odd
# count is raised by one), so each goes first equally often. Prints every round, the medians, the
# spread (lowest to highest) of each tool, and calls the comparison "too noisy to judge" when the
# spread is larger than the difference of the medians. Asserts nothing.
#   scripts/bench-disk.sh [SIZE_MB] [FOLDER] [build-dir]
set -euo pipefail
SIZE=${1:-256}
FOLDER=${2:-}
BUILD=${3:-build}
ROUNDS=${ROUNDS:-4}
if [ $((ROUNDS % 2)) -eq 1 ]; then
  echo "ROUNDS=$ROUNDS is odd: running $((ROUNDS + 1)) so that each tool goes first equally often"
  ROUNDS=$((ROUNDS + 1))
fi
[ "$ROUNDS" -ge 2 ] || ROUNDS=2
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CLI="$ROOT/$BUILD/cli/diskfacts-cli"
[ -x "$CLI" ] || { echo "build diskfacts-cli first ($CLI)"; exit 1; }
command -v fio >/dev/null || { echo "fio is missing (scripts/deps.sh installs it)"; exit 1; }
WORK=$(mktemp -d /tmp/df-bench-disk.XXXXXX)
LOOP=""
cleanup() {
  mountpoint -q "$WORK/mnt" 2>/dev/null && umount "$WORK/mnt"
  [ -n "$LOOP" ] && losetup -d "$LOOP"
  rm -rf "$WORK"
}
trap cleanup EXIT

if [ -z "$FOLDER" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "the loop-mounted image needs root (or pass a folder)"; exit 1; }
  truncate -s $((SIZE * 2 + 128))M "$WORK/fs.img"
  mkfs.ext4 -q -F -m 0 "$WORK/fs.img"
  mkdir -p "$WORK/mnt"
  # Direct I/O on the loop device too, so that its backing file is read from the disk below and not
  # from the page cache of the file system holding the image.
  LOOP=$(losetup -f --show --direct-io=on "$WORK/fs.img")
  mount "$LOOP" "$WORK/mnt"
  FOLDER="$WORK/mnt"
  echo "file system: ext4 on $LOOP (direct I/O), image on $(df -T /tmp | awk 'NR==2 {print $2 " " $1}')"
else
  echo "file system: $(df -T "$FOLDER" | awk 'NR==2 {print $2 " " $1}')"
fi
echo "size: $SIZE MB in 1 MiB blocks, $ROUNDS rounds each"

# fio runs the same sequence as the speed test in one process: the write (direct, 1 MiB blocks, ending
# with fsync), then at once the read of that file (direct); its bandwidths in MiB/s.
fio_pair() {
  fio --output-format=json --filename="$FOLDER/fio-bench.dat" --bs=1M --size="${SIZE}M" --direct=1 \
      --ioengine=psync --iodepth=1 --fallocate=none \
      --name=write --rw=write --end_fsync=1 \
      --name=read --stonewall --rw=read |
    python3 -c 'import json,sys; j=json.load(sys.stdin)["jobs"]; print("%.0f %.0f" % (j[0]["write"]["bw"] / 1024, j[1]["read"]["bw"] / 1024))'
}

# The two tools take turns at going first, so that neither gains from what the other left behind
# (the disk's own cache, the host's), and the medians are compared.
RESULTS="$WORK/results"
: > "$RESULTS"
ours_run() {
  local j
  j=$("$CLI" --json bench "$FOLDER" --size "$SIZE")
  python3 -c 'import json,sys; j=json.load(sys.stdin); print("%.0f %.0f %s" % (j["writeMBs"], j["readMBs"], j["method"]))' <<<"$j"
}
for round in $(seq "$ROUNDS"); do
  if [ $((round % 2)) -eq 1 ]; then
    read -r ow orr method < <(ours_run)
    read -r fw fr < <(fio_pair)
    first=diskfacts
  else
    read -r fw fr < <(fio_pair)
    read -r ow orr method < <(ours_run)
    first=fio
  fi
  rm -f "$FOLDER/fio-bench.dat"
  echo "$ow $fw $orr $fr $first" >> "$RESULTS"
  printf 'round %d  write: diskfacts %6s MiB/s  fio %6s MiB/s   read: diskfacts %6s MiB/s  fio %6s MiB/s  (%s; %s first)\n' \
    "$round" "$ow" "$fw" "$orr" "$fr" "$method" "$first"
done
python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]

def judge(what, ours, peer, first):
    mo, mp = statistics.median(ours), statistics.median(peer)
    so, sp = max(ours) - min(ours), max(peer) - min(peer)
    diff = mo - mp
    print("%-5s  median: diskfacts %6.0f MiB/s  fio %6.0f MiB/s  difference %+6.0f MiB/s (%+.1f %%)"
          % (what, mo, mp, diff, 100 * (mo / mp - 1) if mp else float("nan")))
    print("       spread: diskfacts %.0f..%.0f (%.0f)  fio %.0f..%.0f (%.0f)"
          % (min(ours), max(ours), so, min(peer), max(peer), sp))
    # What going first or second did to each tool: the order effect the alternation cancels out.
    for name, values, firstname in (("diskfacts", ours, "diskfacts"), ("fio", peer, "fio")):
        a = [v for v, f in zip(values, first) if f == firstname]
        b = [v for v, f in zip(values, first) if f != firstname]
        if a and b:
            print("       %-9s going first: median %6.0f   going second: median %6.0f"
                  % (name, statistics.median(a), statistics.median(b)))
    if max(so, sp) > abs(diff):
        print("       too noisy to judge: the spread (%.0f MiB/s) is larger than the difference (%.0f MiB/s)"
              % (max(so, sp), abs(diff)))
    else:
        print("       %s is %s by more than the spread" % ("diskfacts", "faster" if diff > 0 else "slower"))

first = [r[4] for r in rows]
judge("write", [float(r[0]) for r in rows], [float(r[1]) for r in rows], first)
judge("read", [float(r[2]) for r in rows], [float(r[3]) for r in rows], first)
PY
[ ! -e "$FOLDER/ORDFBM.dat" ] && echo "no test file left behind"
