#!/usr/bin/env bash
# Benchmark of the monitoring over 8 simulated drives (DRIVES=64 for the many-drives figures): CPU time of one S.M.A.R.T. refresh tick (the
# `watch` loop; the simulated drives answer at once, so this is the CPU beside the device time) and
# idle CPU of the window with the activity timer, the 1-minute refresh timer and the device watchers
# running, and how long a refresh holds the window's thread at most (tick-hold-bench, drives answering
# in DELAY_MS=5 ms a request; built here when missing). Prints the figures next to their targets; it asserts nothing.
# Usage: scripts/bench-monitor.sh [BUILD_DIR] [IDLE_SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${DISKFACTS_BUILD_DIR:-$here/build}}"
idle="${2:-30}"
gui="$build/ui/diskfacts"
cli="$build/cli/diskfacts-cli"
[ -x "$cli" ] || { echo "build first: $cli is needed" >&2; exit 1; }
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
export DISKFACTS_SETTINGS_FILE="$work/settings.conf"

# cpu_of N command...: the shortest CPU time (user + system) of N runs, in seconds.
cpu_of() {
  local n="$1"; shift
  python3 - "$n" "$@" <<'PY'
import resource, subprocess, sys
n, cmd = int(sys.argv[1]), sys.argv[2:]
cpus = []
for _ in range(n):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
print(min(cpus))
PY
}

ticks=200
c1=$(cpu_of 3 "$cli" --simulate "$drives" watch --count 1 --interval 60 --prometheus "$work/d.prom")
cn=$(cpu_of 3 "$cli" --simulate "$drives" watch --count $((ticks + 1)) --interval 60 --prometheus "$work/d.prom")

idle_line="idle CPU: not measured (no window built: $gui)"
if [ -x "$gui" ]; then
  printf '[Settings]\nAUI=1\n' > "$DISKFACTS_SETTINGS_FILE"
  "$gui" --simulate "$drives" >/dev/null 2>&1 &
  pid=$!
  sleep 3
  hz=$(getconf CLK_TCK)
  cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  t0=$(cpu_ticks); w0=$(date +%s.%N)
  sleep "$idle"
  t1=$(cpu_ticks); w1=$(date +%s.%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
  idle_line=$(python3 -c "import sys; t0,t1,w0,w1,hz=map(float,sys.argv[1:]); print(f'idle CPU over {w1-w0:.0f} s (activity 2 s, refresh 1 min, watchers): {(t1-t0)/hz/(w1-w0)*100:7.3f} %   target <= 0.2 % of one core')" "$t0" "$t1" "$w0" "$w1" "$hz")
fi

python3 - "$c1" "$cn" "$ticks" "$count" <<'PY'
import sys
c1, cn, n, drives = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print(f"refresh tick of {drives} drives (with the Prometheus file): {(cn - c1) / n * 1000:7.3f} ms CPU   target < 20 ms")
PY
echo "$idle_line"
bench="$build/tools/tickbench/tick-hold-bench"
[ -x "$bench" ] || cmake --build "$build" --target tick-hold-bench >/dev/null 2>&1 || true
if [ -x "$bench" ]; then
  "$bench" "$drives" 10 "${DELAY_MS:-5}"
else
  echo "window's thread held by a tick: not measured (tick-hold-bench could not be built)"
fi
echo "(a 1-minute refresh over the idle window adds one tick per minute; with one tick the idle figure includes it when it falls inside)"
