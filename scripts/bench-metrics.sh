#!/usr/bin/env bash
# Benchmark of the metrics export: CPU time of one `watch` tick over 64 simulated drives with the
# Prometheus textfile written, in both formats (this program's families and smartctl_exporter's),
# and of rendering alone (`metrics`, one-shot, minus the acquisition). The simulated drives answer at
# once, so this is the CPU beside the device time. Prints the figures; it asserts nothing.
# Before the metrics model (catalogue-key labels, no NVMe numbers, no alerts beyond temperature) a
# tick of 64 drives cost about 12 ms; the target is to stay within twice that.
# Usage: scripts/bench-metrics.sh [BUILD_DIR] [TICKS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${DISKFACTS_BUILD_DIR:-$here/build}}"
ticks="${2:-100}"
cli="$build/cli/diskfacts-cli"
[ -x "$cli" ] || { echo "build first: $cli is needed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 64 drives: the demo drives over and over.
drives="$work/drives"
mkdir -p "$drives"
i=0
while [ "$i" -lt 64 ]; do
  for d in "$here"/demo/drives/*/; do
    [ "$i" -lt 64 ] || break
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

for format in diskfacts smartctl; do
  prom="$work/$format.prom"
  c1=$(cpu_of 3 "$cli" --simulate "$drives" watch --count 1 --interval 60 --prometheus "$prom" --format "$format" \
       --alert-state "$work/$format.alerts.json")
  cn=$(cpu_of 3 "$cli" --simulate "$drives" watch --count $((ticks + 1)) --interval 60 --prometheus "$prom" \
       --format "$format" --alert-state "$work/$format.alerts.json")
  a=$(cpu_of 3 "$cli" --simulate "$drives" list)
  m=$(cpu_of 3 "$cli" --simulate "$drives" metrics --format "$format")
  python3 - "$format" "$c1" "$cn" "$ticks" "$a" "$m" "$(wc -c < "$prom")" <<'PY'
import sys
f = sys.argv[1]
c1, cn, n, a, m, size = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]), int(sys.argv[7])
print(f"{f:>9}: watch tick of 64 drives (file written, alerts checked): {(cn - c1) / n * 1000:7.3f} ms CPU   "
      f"target < 24 ms (2 x 12 ms)")
print(f"{f:>9}: one-shot metrics beyond listing the drives: {(m - a) * 1000:7.3f} ms CPU; file {size} bytes")
PY
done
