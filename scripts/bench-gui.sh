#!/usr/bin/env bash
# Benchmark of the window over 8 simulated drives (DRIVES=64 for the many-drives figures): start-up time (process start to the fully drawn
# window, rendered and exited) against `diskfacts-cli list`, idle CPU with the activity timer running,
# and resident memory. Prints the figures next to their targets; it asserts nothing.
# Usage: scripts/bench-gui.sh [BUILD_DIR] [IDLE_SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${DISKFACTS_BUILD_DIR:-$here/build}}"
idle="${2:-20}"
gui="$build/ui/diskfacts"
cli="$build/cli/diskfacts-cli"
[ -x "$gui" ] && [ -x "$cli" ] || { echo "build first: $gui and $cli are needed" >&2; exit 1; }
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

work="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# DRIVES drives (default 8): the demo drives, then copies of them.
count="${DRIVES:-8}"
drives="$work/drives"
mkdir -p "$drives"
i=0
while [ "$i" -lt "$count" ]; do
  for d in "$here"/demo/drives/*/; do
    [ "$i" -lt "$count" ] || break
    cp -r "$d" "$drives/$(printf 'd%02d' "$i")"
    i=$((i + 1))
  done
done

now() { date +%s.%N; }
# best_of N command...: "wall cpu" — the shortest wall time and the shortest CPU time (user + system)
# of N runs, in seconds. CPU time stays meaningful on a loaded machine, where wall time does not.
best_of() {
  local n="$1"; shift
  python3 - "$n" "$@" <<'PY'
import os, resource, subprocess, sys, time
n, cmd = int(sys.argv[1]), sys.argv[2:]
walls, cpus = [], []
for _ in range(n):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    walls.append(time.perf_counter() - t0)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
print(min(walls), min(cpus))
PY
}

export DISKFACTS_SETTINGS_FILE="$work/settings.conf"
read -r t_gui c_gui < <(best_of 5 "$gui" --simulate "$drives" --screenshot "$work/shot.png")
read -r t_cli c_cli < <(best_of 5 "$cli" --simulate "$drives" list)

"$gui" --simulate "$drives" >/dev/null 2>&1 &
pid=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
c0=$(ticks); w0=$(now)
sleep "$idle"
c1=$(ticks); w1=$(now)
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

python3 - "$t_gui" "$t_cli" "$c_gui" "$c_cli" "$c0" "$c1" "$w0" "$w1" "$hz" "$rss_kb" "$count" <<'PY'
import os
import sys
t_gui, t_cli, c_gui, c_cli, c0, c1, w0, w1, hz, rss, n = map(float, sys.argv[1:])
cpu = (c1 - c0) / hz / (w1 - w0) * 100
target = "< 500 ms" if n <= 8 else "<= 1 s" if n <= 64 else "(none)"
print(f"start-up to drawn window ({n:.0f} drives): {t_gui*1000:7.1f} ms   target {target}   "
      f"({t_gui/t_cli:.1f} x diskfacts-cli list: {t_cli*1000:.1f} ms)")
print(f"  CPU time of that start-up:         {c_gui*1000:7.1f} ms   "
      f"(diskfacts-cli list: {c_cli*1000:.1f} ms; load average now {os.getloadavg()[0]:.1f})")
print(f"idle CPU over {w1-w0:.0f} s:              {cpu:7.3f} %    target < 0.5 % of one core")
print(f"resident memory:                     {rss/1024:7.1f} MB   target < 80 MB")
PY
