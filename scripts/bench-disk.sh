#!/usr/bin/env bash
# Speed test comparison: `diskfacts-cli bench` and fio (sequential 1 MiB blocks, direct I/O, the write
# including its flush) on the same file system and the same size. By default a loop-mounted ext4 image
# under /tmp (needs root); with a folder as the second argument, that folder's file system instead.
# Prints the figures; asserts nothing.
#   scripts/bench-disk.sh [SIZE_MB] [FOLDER] [build-dir]
set -euo pipefail
SIZE=${1:-256}
FOLDER=${2:-}
BUILD=${3:-build}
ROUNDS=${ROUNDS:-3}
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
  echo "$ow $fw $orr $fr" >> "$RESULTS"
  printf 'round %d  write: diskfacts %6s MiB/s  fio %6s MiB/s   read: diskfacts %6s MiB/s  fio %6s MiB/s  (%s; %s first)\n' \
    "$round" "$ow" "$fw" "$orr" "$fr" "$method" "$first"
done
python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
ow, fw, orr, fr = (statistics.median(c) for c in zip(*rows))
print("median    write: diskfacts %6.0f MiB/s  fio %6.0f MiB/s (%+.1f %%)   read: diskfacts %6.0f MiB/s  fio %6.0f MiB/s (%+.1f %%)"
      % (ow, fw, 100 * (ow / fw - 1), orr, fr, 100 * (orr / fr - 1)))
PY
[ ! -e "$FOLDER/ORDFBM.dat" ] && echo "no test file left behind"
