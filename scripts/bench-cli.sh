#!/bin/sh
# CPU cost of the command-line front end on simulated drives, against smartctl -x on the same bytes.
#   scripts/bench-cli.sh [BUILD_DIR]      (default: build)
# Needs python3; smartctl (package smartmontools) for the comparison, which is skipped without it.
# smartctl reaches the simulated drives through an LD_PRELOAD shim (tools/bench/SimShim.cpp) that
# routes SG_IO (and, for an NVMe folder, the NVMe ioctls) on /dev/dfsim<N> into the same simulated
# target the program uses.
# The start-up section compares the program with the one that carries Qt (diskfacts-cli-qt, which
# runs the commands needing the network or a settings write) and shows where the CPU goes: the
# loader (LD_DEBUG=statistics), page faults and the shared libraries mapped; with perf installed,
# `perf stat` gives the same figures from the counters.
# Prints figures only; it never fails on a figure.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-"$ROOT/build"}
cmake --build "$BUILD" -j2 --target diskfacts-cli diskfacts-cli-qt >/dev/null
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

def faults(cmd):
    """Median page faults (minor + major) of REPEAT runs."""
    n = []
    for _ in range(REPEAT):
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, _, ru = os.wait4(p.pid, 0)
        n.append(ru.ru_minflt + ru.ru_majflt)
    return int(statistics.median(n))

def libraries(program):
    out = subprocess.run([program], env=dict(os.environ, LD_TRACE_LOADED_OBJECTS="1"),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
    return [l.split()[0] for l in out.splitlines() if l.strip()]

def loader_ms(cmd):
    """Median time the dynamic loader spends at start (its own statistics, cycles at the TSC rate)."""
    import re
    cycles = []
    for _ in range(5):
        err = subprocess.run(cmd, env=dict(os.environ, LD_DEBUG="statistics"), stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE).stderr.decode()
        m = re.search(r"total startup time in dynamic loader: ([0-9,]+) cycles", err)
        if m:
            cycles.append(int(m.group(1).replace(",", "")))
    if not cycles:
        return None
    try:
        mhz = float(next(l.split(":")[1] for l in open("/proc/cpuinfo") if l.startswith("cpu MHz")))
    except Exception:
        return None
    return statistics.median(cycles) / (mhz * 1e3)

print(f"diskfacts-cli benchmark (median CPU of {REPEAT} runs, user+system)")
ours, out = cpu([cli, "--simulate", one, "--json", "props", "0D"], check=lambda o: b'"Drive_Number"' in o)
print(f"  props 0D --json (hdd-sata):                 {ms(ours)}")
qt = cli + "-qt"
withqt, _ = cpu([qt, "--simulate", one, "--json", "props", "0D"], check=lambda o: b'"Drive_Number"' in o)
print(f"  the same in diskfacts-cli-qt (Qt loaded):   {ms(withqt)}")
lst, _ = cpu([cli, "--simulate", one, "list"], check=lambda o: b"0D" in o)
real, _ = cpu([cli, "list"])
print(f"  list (simulated drive):                     {ms(lst)}")
print(f"  list (this machine's drives):               {ms(real)}")
if lst is not None and real is not None:
    print(f"  target: list <= 10 ms CPU                   {'met' if max(lst, real) <= 0.010 else 'NOT met'}")
print("  where start-up goes (props 0D --json):")
for name, prog in (("diskfacts-cli", cli), ("diskfacts-cli-qt", qt)):
    libs = libraries(prog)
    cmd = [prog, "--simulate", one, "--json", "props", "0D"]
    ver, _ = cpu([prog, "--version"])
    ld = loader_ms(cmd)
    print(f"    {name:17s} {len(libs):2d} shared objects, {faults(cmd):4d} page faults, "
          f"loader {'n/a' if ld is None else f'{ld:.2f} ms'}, --version alone {ms(ver)}")
    if name == "diskfacts-cli":
        print("      " + " ".join(os.path.basename(l) for l in libs if not l.startswith("linux-vdso")))
if shutil.which("perf"):
    for name, prog in (("diskfacts-cli", cli), ("diskfacts-cli-qt", qt)):
        r = subprocess.run(["perf", "stat", "-x,", "-r", "20", "-e", "task-clock,page-faults", prog, "--simulate", one,
                            "--json", "props", "0D"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        vals = {l.split(",")[2]: l.split(",")[0] for l in r.stderr.decode().splitlines() if l.count(",") >= 3}
        print(f"    perf stat, {name:17s} task-clock {vals.get('task-clock', 'n/a')} ms, "
              f"page-faults {vals.get('page-faults', 'n/a')} (mean of 20)")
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
        verdict = "met" if ours is not None and ours <= 0.5 * theirs else "NOT met"
        print(f"  target: props KEY --json <= 0.5x smartctl -x  {verdict} ({ours / theirs:.2f}x)")
        if withqt is not None:
            print(f"  (with Qt loaded, as before the split:      {withqt / theirs:.2f}x)")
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
        if oursn is not None and theirsn is not None:
            print(f"  target: props KEY --json <= 0.5x smartctl -x (NVMe)  "
                  f"{'met' if oursn <= 0.5 * theirsn else 'NOT met'} ({oursn / theirsn:.2f}x)")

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
        print(f"  target: props --all --json, 256 drives < 0.5 s CPU: {'met' if figures[256] < 0.5 else 'NOT met'}")
    if None not in figures.values():
        growth = (figures[256] / 256) / (figures[64] / 64)
        print(f"  growth: per-drive cost at 256 / at 64 = {growth:.2f} (1.00 = linear)")
PY
