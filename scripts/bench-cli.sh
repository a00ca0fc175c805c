#!/bin/sh
# CPU cost of the command-line front end on simulated drives, against smartctl -x on the same bytes.
#   scripts/bench-cli.sh [BUILD_DIR]      (default: build)
# Needs python3; smartctl (package smartmontools) for the comparison, which is skipped without it.
# smartctl reaches the simulated drives through an LD_PRELOAD shim (tools/bench/SimShim.cpp) that
# routes SG_IO (and, for an NVMe folder, the NVMe ioctls) on /dev/dfsim<N> into the same simulated
# target the program uses.
# Prints figures only; it never fails on a figure.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$ROOT/build"}
cmake --build "$BUILD" -j2 --target diskfacts-cli >/dev/null
SHIM=""
if command -v smartctl >/dev/null 2>&1; then
  if cmake --build "$BUILD" -j2 --target dfsim-shim >/dev/null 2>&1; then
    SHIM=$(find "$BUILD" -name 'libdfsim-shim.so' | head -n 1)
  fi
fi
exec python3 - "$ROOT" "$BUILD/cli/diskfacts-cli" "$SHIM" <<'PY'
import os, shutil, subprocess, sys, tempfile, statistics

root, cli, shim = sys.argv[1], sys.argv[2], sys.argv[3]
demo = os.path.join(root, "demo", "drives")
one = os.path.join(demo, "hdd-sata")
REPEAT = 15

def cpu(cmd, env=None, check=None):
    """Median user+system CPU seconds of REPEAT runs; the output of the last run."""
    times, out = [], b""
    for _ in range(REPEAT):
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        out = p.stdout.read()
        _, status, ru = os.wait4(p.pid, 0)
        times.append(ru.ru_utime + ru.ru_stime)
    if check and not check(out):
        return None, out
    return statistics.median(times), out

def ms(s):
    return "n/a" if s is None else f"{s * 1000:.1f} ms"

def farm(n, where):
    drives = sorted(d for d in os.listdir(demo) if os.path.isfile(os.path.join(demo, d, "drive.json")))
    path = os.path.join(where, f"farm{n}")
    os.makedirs(path)
    for i in range(n):
        shutil.copytree(os.path.join(demo, drives[i % len(drives)]), os.path.join(path, f"d{i:03d}"))
    return path

print(f"diskfacts-cli benchmark (median CPU of {REPEAT} runs, user+system)")
ours, out = cpu([cli, "--simulate", one, "--json", "props", "0D"], check=lambda o: b'"Drive_Number"' in o)
print(f"  props 0D --json (hdd-sata):                 {ms(ours)}")
theirs = None
if shim:
    env = dict(os.environ, LD_PRELOAD=shim, DISKFACTS_SIM_DIR=one)
    theirs, sout = cpu(["smartctl", "-x", "-d", "sat", "/dev/dfsim0"], env=env,
                       check=lambda o: b"Device Model" in o or b"Model Number" in o)
    if theirs is None:
        print("  smartctl -x on the same bytes: could not be driven through the shim; output was:")
        print("    " + sout.decode(errors="replace")[:400].replace("\n", "\n    "))
    else:
        print(f"  smartctl -x -d sat (same bytes, via shim):  {ms(theirs)}")
        verdict = "met" if ours is not None and ours <= theirs else "NOT met"
        print(f"  target: props KEY --json <= smartctl -x     {verdict} ({ours / theirs:.2f}x)")
else:
    print("  smartctl -x: not compared (smartctl not installed or the shim did not build)")

# The same on a simulated NVMe drive: three admin commands (two identifies and the health log).
nvme = os.path.join(demo, "ssd-wd-black-nvme")
if os.path.isdir(nvme):
    oursn, _ = cpu([cli, "--simulate", nvme, "--json", "props", "0D"], check=lambda o: b'"NVMe_Version"' in o)
    print(f"  props 0D --json (ssd-wd-black-nvme, NVMe):  {ms(oursn)}")
    if shim:
        env = dict(os.environ, LD_PRELOAD=shim, DISKFACTS_SIM_DIR=nvme)
        theirsn, _ = cpu(["smartctl", "-x", "-d", "nvme", "/dev/dfsim0"], env=env,
                         check=lambda o: b"Model Number" in o)
        print(f"  smartctl -x -d nvme (same bytes, via shim): {ms(theirsn)}")

with tempfile.TemporaryDirectory() as tmp:
    figures = {}
    for n in (64, 128, 256):
        path = farm(n, tmp)
        figures[n], out = cpu([cli, "--simulate", path, "--json", "props", "--all"],
                              check=lambda o, n=n: o.count(b'"Drive_Number"') == n)
        print(f"  props --all --json, {n:3d} drives:           {ms(figures[n])}"
              + ("" if figures[n] is None else f"  ({figures[n] / n * 1000:.2f} ms per drive)"))
    one256, _ = cpu([cli, "--simulate", os.path.join(tmp, "farm256"), "--json", "props", "200D"],
                    check=lambda o: b'"Drive_Number": 200' in o)
    print(f"  props 200D --json among 256 drives:         {ms(one256)}")
    if figures[256] is not None:
        print(f"  target: props --all --json, 256 drives < 1 s CPU: {'met' if figures[256] < 1.0 else 'NOT met'}")
    if None not in figures.values():
        growth = (figures[256] / 256) / (figures[64] / 64)
        print(f"  growth: per-drive cost at 256 / at 64 = {growth:.2f} (1.00 = linear)")
PY
