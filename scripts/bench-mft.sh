#!/usr/bin/env bash
# MFT scan benchmark: builds an NTFS image holding N files (default 100000), then times
#   1. reading the MFT's bytes raw (dd of the MFT's extent),
#   2. `diskfacts-cli files` over the image (a simulated drive whose image is the file),
#   3. `fls -r` of sleuthkit on the same image, when it is installed,
#   4. the same three cold (the image's pages dropped before each run) with peak memory, and
#      `files --json` against the text listing,
#   5. without start-up costs: the scan against a raw pread of the same extents, with
#      the page cache warm and cold (mft-scan-bench, built here when missing).
# KEEP=1 keeps the image (its folder is printed) for profiling, REUSE=FOLDER measures a kept one again
# (N is then what it holds); FLS=0 leaves fls out.
# Needs root (ntfs-3g mounts the image through FUSE to fill it). Prints the figures; asserts nothing.
#   scripts/bench-mft.sh [N] [build-dir]
set -euo pipefail
N=${1:-100000}
BUILD=${2:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CLI="$ROOT/$BUILD/cli/diskfacts-cli"
[ -x "$CLI" ] || { echo "build diskfacts-cli first ($CLI)"; exit 1; }
cmake --build "$ROOT/$BUILD" --target mft-scan-bench >/dev/null
BENCH="$ROOT/$BUILD/tools/mftbench/mft-scan-bench"
for t in mkntfs ntfs-3g sfdisk; do command -v "$t" >/dev/null || { echo "$t is missing"; exit 1; }; done
if [ -n "${REUSE:-}" ]; then  # the folder a run with KEEP=1 left: its image is measured again as it is
  WORK=$REUSE
  [ -f "$WORK/sim/bench/drive.json" ] || { echo "$WORK holds no kept image"; exit 1; }
  KEEP=1
else
  WORK=$(mktemp -d /tmp/df-bench-mft.XXXXXX)
fi
cleanup() { mountpoint -q "$WORK/mnt" 2>/dev/null && umount "$WORK/mnt"; if [ -n "${KEEP:-}" ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi; }
trap cleanup EXIT

SECTORS=$((4 * 1024 * 1024 * 2))   # a 4 GiB sparse disk
PSTART=2048
PSIZE=$((SECTORS - PSTART - 2048))
if [ -z "${REUSE:-}" ]; then
  mkdir -p "$WORK/sim/bench"
  ln -s sim/bench/disk.img "$WORK/disk.img"   # the image lives in the simulated drive's folder
  truncate -s $((SECTORS * 512)) "$WORK/disk.img"
  printf 'label: dos\nstart=%d, size=%d, type=7\n' $PSTART $PSIZE | sfdisk -q "$WORK/disk.img"
  truncate -s $((PSIZE * 512)) "$WORK/part.img"
  mkntfs -q -F -f -s 512 -p $PSTART "$WORK/part.img"
  mkdir -p "$WORK/mnt"
  ntfs-3g "$WORK/part.img" "$WORK/mnt"
  echo "filling with $N files ..."
  start=$(date +%s.%N)
  mkdir -p "$WORK/mnt/d"
  ( cd "$WORK/mnt/d" && for ((i = 0; i < N; i++)); do printf '%d' "$i" > "file-$i.txt"; done )
  umount "$WORK/mnt"
  echo "filled in $(python3 -c "print(round($(date +%s.%N) - $start, 2))") s"
  dd if="$WORK/part.img" of="$WORK/disk.img" bs=1M seek=$((PSTART * 512 / 1048576)) conv=notrunc,sparse status=none
  rm "$WORK/part.img"

  # A simulated drive whose image is the whole disk.
  cp "$ROOT/demo/drives/ssd-sata/identify.bin" "$WORK/sim/bench/"
  printf '{"bus": 11, "image": "disk.img", "sectors": %d}\n' $SECTORS > "$WORK/sim/bench/drive.json"
fi

JSON=$("$CLI" --simulate "$WORK/sim" --json partitions 0D)
MFTSEC=$(echo "$JSON" | python3 -c 'import json,sys; p=json.load(sys.stdin)["partitions"][0]; print(p["Partition_StartSector"] + p["Partition_VBR_MFTSector"])')
MFTBYTES=$(echo "$JSON" | python3 -c 'import json,sys; print(json.load(sys.stdin)["partitions"][0]["Partition_VBR_MFTSize_Raw"])')
echo "MFT at sector $MFTSEC, $MFTBYTES bytes"

t() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); python3 -c "print(round($e - $s, 3))"; }
# Each is run twice; the second (warm cache) figure is the one compared.
t dd if="$WORK/disk.img" of=/dev/null bs=1M iflag=skip_bytes,count_bytes skip=$((MFTSEC * 512)) count="$MFTBYTES" >/dev/null
RAW=$(t dd if="$WORK/disk.img" of=/dev/null bs=1M iflag=skip_bytes,count_bytes skip=$((MFTSEC * 512)) count="$MFTBYTES")
t "$CLI" --simulate "$WORK/sim" files 0D 1 >/dev/null
SCAN=$(t "$CLI" --simulate "$WORK/sim" files 0D 1)
FILES=$("$CLI" --simulate "$WORK/sim" files 0D 1 2>"$WORK/err" | tail -1)
INNER=$(tr '\r' '\n' < "$WORK/err" | grep -o 'in [0-9.]* s' | tail -1)
echo "raw read of the MFT (dd):   $RAW s"
echo "diskfacts-cli files:        $SCAN s for the whole command; the scan (the listing written as it goes) $INNER   ($FILES)"
if [ "${FLS:-1}" = 0 ]; then
  echo "fls -r:                     (skipped: FLS=0)"
elif command -v fls >/dev/null; then
  FLS=$(t fls -r -o $PSTART "$WORK/disk.img")
  echo "fls -r:                     $FLS s"
else
  echo "fls -r:                     (sleuthkit not installed)"
fi
# Cold cache, as a user meets it: the image's pages are dropped before every run (dd's nocache asks
# the kernel to forget them) and the elapsed time and peak memory of each run is taken; medians of
# ROUNDS rounds (default 7). The three take turns within each round, so a slow spell of the machine's
# disk falls on all of them. The targets: files <= 1.5x the raw read, files --json <= 1.5x the text
# listing and its memory independent of the record count (<= 50 MB at 200k records).
ROUNDS=${ROUNDS:-7}
drop() { sync; dd if="$WORK/disk.img" iflag=nocache count=0 status=none; }
cold() {  # prints "seconds peak-KiB" of one run with the image's pages dropped first
  drop
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
t0 = time.perf_counter()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, ru = os.wait4(p.pid, 0)
print("%.4f %d" % (time.perf_counter() - t0, ru.ru_maxrss))
PY
}
median_of() {  # median seconds and median peak KiB of the lines in file $1
  python3 -c 'import statistics,sys; r=[l.split() for l in open(sys.argv[1]) if l.strip()]; print(statistics.median(float(x[0]) for x in r), int(statistics.median(int(x[1]) for x in r)), round(min(float(x[0]) for x in r), 4), round(max(float(x[0]) for x in r), 4))' "$1"
}
: > "$WORK/raw.t"; : > "$WORK/text.t"; : > "$WORK/json.t"
for ((i = 0; i < ROUNDS; i++)); do
  cold dd if="$WORK/disk.img" of=/dev/null bs=1M iflag=skip_bytes,count_bytes skip=$((MFTSEC * 512)) count="$MFTBYTES" >> "$WORK/raw.t"
  cold "$CLI" --simulate "$WORK/sim" files 0D 1 >> "$WORK/text.t"
  cold "$CLI" --simulate "$WORK/sim" --json files 0D 1 >> "$WORK/json.t"
done
read -r CRAW CRAWMEM CRAWLO CRAWHI < <(median_of "$WORK/raw.t")
read -r CTEXT CTEXTMEM CTEXTLO CTEXTHI < <(median_of "$WORK/text.t")
read -r CJSON CJSONMEM CJSONLO CJSONHI < <(median_of "$WORK/json.t")
echo "cold cache (pages of the image dropped before each run, median of $ROUNDS):"
echo "  raw read of the MFT (dd, 1 MiB blocks): $CRAW s (runs $CRAWLO-$CRAWHI s)"
echo "  files (text):                           $CTEXT s (runs $CTEXTLO-$CTEXTHI s), peak $((CTEXTMEM / 1024)) MiB"
echo "  files --json:                           $CJSON s (runs $CJSONLO-$CJSONHI s), peak $((CJSONMEM / 1024)) MiB"
python3 - "$CRAW" "$CTEXT" "$CJSON" "$CJSONMEM" "$FILES" <<'PY'
import sys
raw, text, js, mem = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
def ratio(a, b):
    return a / b if b > 0 else float("inf")
print("  files / raw read:        %.2fx (target <= 1.5x: %s)" % (ratio(text, raw), "met" if ratio(text, raw) <= 1.5 else "NOT met"))
print("  files --json / files:    %.2fx (target <= 1.5x: %s)" % (ratio(js, text), "met" if ratio(js, text) <= 1.5 else "NOT met"))
print("  files --json peak memory: %.1f MB (target <= 50 MB at 200k records: %s; %s)"
      % (mem * 1024 / 1e6, "met" if mem * 1024 <= 50e6 else "NOT met", sys.argv[5]))
PY
echo "without program start-up (every run in a fresh child process, 10 runs each):"
"$BENCH" "$WORK/disk.img" $((PSTART * 512)) 10 | sed 's/^/  /'
