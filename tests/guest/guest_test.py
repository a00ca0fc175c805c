#!/usr/bin/env python3
"""diskfacts-cli against a real Linux kernel: boots a small guest under QEMU (TCG, no KVM) with five
emulated disks -- AHCI (ide-hd on ich9-ahci), PIIX IDE, USB storage (usb-storage on qemu-xhci),
virtio-scsi (scsi-hd) and NVMe (nvme, the kernel's nvme driver) -- runs diskfacts-cli inside and checks
its answers against what QEMU's emulation is known to answer.

What QEMU's IDE disk answers (hw/ide/core.c): IDENTIFY with the model and serial given on the command
line and the image's sector count; S.M.A.R.T. READ DATA with attributes 1, 3, 4, 5, 9, 12 (value 100)
and 190 (value 69, raw temperature 31), READ THRESHOLDS 6, 0, 20, 36, 0, 0, 50; RETURN STATUS "good"
(4Fh/C2h); EXECUTE OFFLINE IMMEDIATE 0, 1 and 2 complete at once without error (any other subcommand,
such as the abort 7Fh, is refused); after DISABLE OPERATIONS every S.M.A.R.T. command but ENABLE is
refused. Its SCSI disks (behind usb-storage and virtio-scsi) have no ATA PASS-THROUGH. Its NVMe
controller answers Identify Controller (model "QEMU NVMe Ctrl", the serial given), Identify Namespace
and the SMART / Health Information log; its acquisition must leave a debug log as an ATA drive's does.

Output comes back over the second serial port as marked blocks:
  @@BEGIN <step>  ... stdout ...  @@STDERR  ... stderr ...  @@END <step> <exit code>

The guest base (kernel, modules, busybox, init) is cached under $DISKFACTS_GUEST_CACHE
(default ~/.cache/diskfacts-guest), keyed by the kernel and busybox package versions and this script.

Exit codes: 0 all checks passed (expected failures allowed), 1 a check failed, 77 QEMU or the kernel
package is not installed (the test is skipped).

Checks known to fail on the current code are listed in tests/guest/expected-to-fail (one name a line),
or in $DISKFACTS_GUEST_XFAIL (space-separated; set it empty to expect everything to pass). An expected
failure that passes is reported so that the list can be shortened.
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SKIP = 77

# The disks: role -> (size in sectors, QEMU options). Each size is unique so the guest can tell the
# disks apart by /sys/block/*/size alone.
DISKS = {
    "ahci": dict(sectors=131072, model="DiskFactsAHCI", serial="DFAHCI0001"),
    "piix": dict(sectors=98304, model="DiskFactsPIIX", serial="DFPIIX0001"),
    "usb": dict(sectors=65536, serial="DFUSB0001"),
    "virtio": dict(sectors=81920, serial="DFVSCSI0001"),
    "nvme": dict(sectors=114688, serial="DFNVME0001"),
}

# QEMU's S.M.A.R.T. attribute table: id -> (value, threshold).
QEMU_ATTRIBUTES = {1: (100, 6), 3: (100, 0), 4: (100, 20), 5: (100, 36), 9: (100, 0), 12: (100, 0), 190: (69, 50)}

MODULES = ["ahci", "ata_piix", "sd_mod", "sg", "virtio_pci", "virtio_scsi", "xhci_pci", "usb_storage", "nvme"]

# Steps run in the guest, in order: (step name, disk role, diskfacts-cli arguments; @KEY@ is the disk's key).
STEPS = [("list", None, ["list", "--json"])]
for _role in DISKS:
    STEPS += [(f"{_role}.props", _role, ["props", "@KEY@", "--json"]),
              (f"{_role}.smart", _role, ["smart", "@KEY@"])]
STEPS += [
    ("ahci.selftest", "ahci", ["control", "@KEY@", "selftest", "short"]),
    ("ahci.selftest-status", "ahci", ["control", "@KEY@", "selftest-status"]),
    ("ahci.selftest-abort", "ahci", ["control", "@KEY@", "selftest", "abort"]),
    ("ahci.smart-off", "ahci", ["control", "@KEY@", "smart", "off"]),
    ("ahci.props-off", "ahci", ["props", "@KEY@", "--json"]),
    ("ahci.smart-on", "ahci", ["control", "@KEY@", "smart", "on"]),
    ("ahci.props-on", "ahci", ["props", "@KEY@", "--json"]),
    ("nvme.debug-log", "nvme", ["--debug-log", "info", "@KEY@"]),
]

INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin HOME=/tmp LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
echo 1 > /proc/sys/kernel/printk
exec > /dev/ttyS0 2>&1
for m in $(cat /etc/modules.order); do insmod "/modules/$m.ko" || echo "guest: insmod $m failed"; done
out=/dev/ttyS1
disks() { ls -d /sys/block/sd* /sys/block/nvme* 2>/dev/null | wc -l; }
n=0
while [ "$(disks)" -lt 5 ] && [ $n -lt 120 ]; do sleep 1; n=$((n + 1)); done
sleep 2
echo "@@GUEST $(uname -r)" > $out
for d in /sys/block/sd* /sys/block/nvme*; do
  echo "@@DISK $(basename $d) $(cat $d/size) $(readlink -f $d/device)" > $out
done
[ -x /app/run ] && /app/run > $out 2>&1
echo "@@DONE" > $out
sync
poweroff -f
"""

# The per-run part: finds each disk's key from its size and runs the steps.
RUN_HEAD = r"""#!/bin/sh
export LD_LIBRARY_PATH=/app/lib
cli=/app/diskfacts-cli
keyof() {
  for d in /sys/block/sd* /sys/block/nvme*; do
    if [ "$(cat $d/size)" = "$1" ]; then
      $cli list 2>/dev/null | awk -v dev=/dev/$(basename $d) '$5 == dev { print $1 }'
      return
    fi
  done
}
step() {
  name=$1; shift
  timeout 300 $cli "$@" > /tmp/out 2> /tmp/err
  rc=$?
  echo "@@BEGIN $name"
  cat /tmp/out
  echo "@@STDERR"
  cat /tmp/err
  echo "@@END $name $rc"
}
"""


def log(msg):
    print(f"guest: {msg}", flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


# ---------------------------------------------------------------- the guest image

def find_kernel():
    """The newest installed Debian kernel whose modules are present: (version, vmlinuz path)."""
    found = []
    for vmlinuz in Path("/boot").glob("vmlinuz-*"):
        ver = vmlinuz.name[len("vmlinuz-"):]
        if (Path("/lib/modules") / ver / "modules.dep").exists():
            found.append((ver, vmlinuz))
    return sorted(found)[-1] if found else None


def package_version(pkg):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else "unknown"


def module_order(kver):
    """MODULES and their dependencies from modules.dep, each after what it needs."""
    moddir = Path("/lib/modules") / kver
    deps, path_of = {}, {}
    for line in (moddir / "modules.dep").read_text().splitlines():
        target, _, rest = line.partition(":")
        name = Path(target).name.split(".ko")[0].replace("-", "_")
        deps[name] = [Path(p).name.split(".ko")[0].replace("-", "_") for p in rest.split()]
        path_of[name] = moddir / target
    order, seen = [], set()

    def visit(m):
        if m in seen:
            return
        seen.add(m)
        for d in deps.get(m, []):
            visit(d)
        order.append(m)

    builtin = moddir / "modules.builtin"
    builtins = {Path(l).name.split(".ko")[0].replace("-", "_") for l in builtin.read_text().split()} if builtin.exists() else set()
    for m in MODULES:
        if m in deps:
            visit(m)
        elif m not in builtins:
            raise RuntimeError(f"kernel module {m} not found in {moddir}")
    return [(m, path_of[m]) for m in order]


def cpio_of(root: Path, out: Path):
    files = subprocess.run(["find", "."], cwd=root, check=True, capture_output=True).stdout
    with open(out, "wb") as f:
        run(["cpio", "--quiet", "-o", "-H", "newc", "-R", "0:0"], cwd=root, input=files, stdout=f)


def build_base(cache: Path, kver: str, vmlinuz: Path):
    """Kernel and base initramfs (busybox, modules, init), cached by package versions."""
    busybox = "/bin/busybox" if Path("/bin/busybox").exists() else shutil.which("busybox")
    key_src = "|".join([kver, package_version(f"linux-image-{kver}"), package_version("busybox-static"),
                        ",".join(MODULES), INIT])
    key = hashlib.sha256(key_src.encode()).hexdigest()[:16]
    d = cache / f"{kver}-{key}"
    if (d / "base.cpio.gz").exists() and (d / "vmlinuz").exists():
        log(f"cached guest base {d}")
        return d
    log(f"building guest base for kernel {kver} into {d}")
    d.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp) / "root"
        for sub in ["bin", "dev", "proc", "sys", "tmp", "etc", "modules", "app"]:
            (root / sub).mkdir(parents=True)
        shutil.copy2(busybox, root / "bin" / "busybox")
        mods = module_order(kver)
        for name, path in mods:
            shutil.copy2(path, root / "modules" / f"{name}.ko")
        (root / "etc" / "modules.order").write_text("\n".join(m for m, _ in mods) + "\n")
        (root / "init").write_text(INIT)
        (root / "init").chmod(0o755)
        raw = Path(tmp) / "base.cpio"
        cpio_of(root, raw)
        with open(raw, "rb") as src, gzip.open(d / "base.cpio.gz.tmp", "wb", compresslevel=6) as dst:
            shutil.copyfileobj(src, dst)
    shutil.copy2(vmlinuz, d / "vmlinuz.tmp")
    os.replace(d / "vmlinuz.tmp", d / "vmlinuz")
    os.replace(d / "base.cpio.gz.tmp", d / "base.cpio.gz")
    return d


def shared_libraries(binary: Path):
    out = subprocess.run(["ldd", str(binary)], capture_output=True, text=True).stdout
    libs = []
    for line in out.splitlines():
        m = re.search(r"(/\S+)\s+\(0x", line)
        if m:
            libs.append(Path(m.group(1)))
    return libs


def build_app(cli: Path, work: Path) -> Path:
    """The per-run archive: diskfacts-cli, its shared libraries, the ID tables and the step script."""
    root = work / "app-root"
    shutil.rmtree(root, ignore_errors=True)
    (root / "app" / "lib").mkdir(parents=True)
    shutil.copy2(cli, root / "app" / "diskfacts-cli")
    for lib in shared_libraries(cli):
        if "ld-linux" in lib.name:
            dst = root / str(lib).lstrip("/")  # the loader stays where the binary looks for it
            dst.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(lib.resolve(), dst)
        else:
            shutil.copy2(lib.resolve(), root / "app" / "lib" / lib.name)
    for ids in ["pci.ids", "usb.ids"]:
        for src in [Path("/usr/share/misc") / ids, Path("/usr/share/hwdata") / ids]:
            if src.exists():
                dst = root / str(src).lstrip("/")
                dst.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(src.resolve(), dst)
                break
    script = [RUN_HEAD]
    for role, info in DISKS.items():
        script.append(f'key_{role}=$(keyof {info["sectors"]})\necho "@@KEY {role} $key_{role}"\n')
    for name, role, args in STEPS:
        quoted = " ".join(f'"{a}"' if a != "@KEY@" else f'"$key_{role}"' for a in args)
        script.append(f"step {name} {quoted}\n")
    (root / "app" / "run").write_text("".join(script))
    (root / "app" / "run").chmod(0o755)
    out = work / "app.cpio"
    cpio_of(root, out)
    return out


# ---------------------------------------------------------------- running the guest

def qemu_command(base: Path, initrd: Path, work: Path):
    def img(role):
        p = work / f"{role}.img"
        with open(p, "wb") as f:
            f.truncate(DISKS[role]["sectors"] * 512)
        return f"if=none,id=d_{role},file={p},format=raw"

    a, p, u, v, n = DISKS["ahci"], DISKS["piix"], DISKS["usb"], DISKS["virtio"], DISKS["nvme"]
    return [
        "qemu-system-x86_64", "-machine", "pc,accel=tcg", "-cpu", "max", "-m", "512", "-smp", "1",
        "-nodefaults", "-display", "none", "-no-reboot",
        "-kernel", str(base / "vmlinuz"), "-initrd", str(initrd),
        "-append", "console=ttyS0 quiet loglevel=3 panic=-1 no_timer_check rdinit=/init",
        "-serial", f"file:{work / 'console.log'}", "-serial", f"file:{work / 'results.log'}",
        "-drive", img("ahci"), "-device", "ich9-ahci,id=ahci",
        "-device", f"ide-hd,bus=ahci.0,drive=d_ahci,model={a['model']},serial={a['serial']}",
        "-drive", img("piix"),
        "-device", f"ide-hd,bus=ide.0,unit=0,drive=d_piix,model={p['model']},serial={p['serial']}",
        "-drive", img("usb"), "-device", "qemu-xhci,id=xhci",
        "-device", f"usb-storage,bus=xhci.0,drive=d_usb,serial={u['serial']}",
        "-drive", img("virtio"), "-device", "virtio-scsi-pci,id=vscsi",
        "-device", f"scsi-hd,bus=vscsi.0,drive=d_virtio,serial={v['serial']}",
        "-drive", img("nvme"), "-device", f"nvme,drive=d_nvme,serial={n['serial']}",
    ]


def parse_results(text):
    """Blocks of the results port: {step: {"out", "err", "rc"}}, disk keys and the disk lines."""
    steps, keys, disks = {}, {}, []
    cur, out, err, target = None, [], [], None
    for line in text.replace("\r", "").split("\n"):
        if line.startswith("@@BEGIN "):
            cur, out, err = line.split()[1], [], []
            target = out
        elif line == "@@STDERR" and cur:
            target = err
        elif line.startswith("@@END ") and cur:
            parts = line.split()
            steps[cur] = {"out": "\n".join(out), "err": "\n".join(err),
                          "rc": int(parts[2]) if len(parts) > 2 else -1}
            cur = None
        elif cur:
            target.append(line)
        elif line.startswith("@@KEY "):
            parts = line.split()
            keys[parts[1]] = parts[2] if len(parts) > 2 else ""
        elif line.startswith("@@DISK "):
            disks.append(line[len("@@DISK "):])
    return steps, keys, disks


# ---------------------------------------------------------------- the checks

class Checks:
    def __init__(self, steps, keys):
        self.steps, self.keys = steps, keys
        self.results = []  # (name, ok, detail)

    def props(self, step):
        s = self.steps.get(step)
        if not s:
            raise AssertionError(f"step {step} did not run")
        if s["rc"] != 0:
            raise AssertionError(f"{step}: exit code {s['rc']}: {s['err'].strip()[:200]}")
        return json.loads(s["out"])

    def step(self, name):
        s = self.steps.get(name)
        if not s:
            raise AssertionError(f"step {name} did not run")
        return s

    def check(self, name, fn):
        try:
            fn()
            self.results.append((name, True, ""))
        except Exception as e:  # a failed expectation or an answer that does not parse
            self.results.append((name, False, f"{type(e).__name__}: {e}" if not isinstance(e, AssertionError) else str(e)))


def expect(cond, msg):
    if not cond:
        raise AssertionError(msg)


def attributes_of(props):
    return {a["SMART_AttributeID"]: a for a in props.get("attributes", [])}


def define_checks(c: Checks):
    def listed(role):
        expect(c.keys.get(role), f"no catalogue key for the {role} disk (is it listed?)")

    def identity(role):
        p, d = c.props(f"{role}.props"), DISKS[role]
        name = f'{p.get("Drive_VendorID", "")} {p.get("Drive_ProductID", "")}'.strip()
        expect(d["model"] in name or d["model"] in p.get("Drives_Caption", ""),
               f"model {d['model']!r} not in {name!r} / caption {p.get('Drives_Caption')!r}")
        expect(p.get("Drive_Serial") == d["serial"], f"serial {p.get('Drive_Serial')!r}, expected {d['serial']!r}")
        expect(p.get("Drive_SizeInSectors") == d["sectors"],
               f"sectors {p.get('Drive_SizeInSectors')!r}, expected {d['sectors']}")

    def attributes(step):
        p = c.props(step)
        got = {i: (a["SMART_Value"], a["SMART_THRESHOLD"]) for i, a in attributes_of(p).items()}
        expect(got == QEMU_ATTRIBUTES, f"attributes {got}, expected {QEMU_ATTRIBUTES}")
        expect(p.get("SMART_Available") is True and p.get("SMART_Enabled") is True,
               f"S.M.A.R.T. available/enabled {p.get('SMART_Available')}/{p.get('SMART_Enabled')}")
        airflow = attributes_of(p).get(190, {}).get("SMART_DataRaw", "")
        expect(str(airflow).startswith("31 °C"), f"attribute 190 (raw temperature 31) shown as {airflow!r}")

    def status_ok(role):
        p = c.props(f"{role}.props")
        expect(p.get("SMART_DriveStatus") == "Drive is OK", f"RETURN STATUS shown as {p.get('SMART_DriveStatus')!r}")

    def bus(role, text):
        p = c.props(f"{role}.props")
        shown = str(p.get("Drive_BusType(0)", ""))
        expect(shown == text or shown.startswith(text + " "), f"bus {shown!r} (code {p.get('Drive_Bus')!r}), expected {text!r}")

    def serial(role):
        p = c.props(f"{role}.props")
        expect(p.get("Drive_Serial") == DISKS[role]["serial"], f"serial {p.get('Drive_Serial')!r}")

    def no_smart(role):
        p = c.props(f"{role}.props")
        expect(p.get("SMART_Available") is False, f"SMART_Available {p.get('SMART_Available')!r}")
        expect(not p.get("attributes"), f"{len(p.get('attributes', []))} attributes shown")
        expect(p.get("SMART_DriveStatus") not in ("Drive is OK",) and "not OK" not in str(p.get("SMART_DriveStatus")),
               f"a S.M.A.R.T. verdict {p.get('SMART_DriveStatus')!r}")
        s = c.step(f"{role}.smart")
        expect(not re.search(r"^Health: .*%", s["out"], re.M), "smart prints a health verdict")

    def succeeded(step, what):
        s = c.step(step)
        expect(s["rc"] == 0 and f"{what}: succeeded" in s["out"], f"{step}: rc {s['rc']}, {s['out'].strip()!r} {s['err'].strip()!r}")

    def selftest():
        succeeded("ahci.selftest", "Self-test")
        expect("2 minutes" in c.step("ahci.selftest")["out"], "short self-test time is not QEMU's 2 minutes")
        s = c.step("ahci.selftest-status")
        expect(s["rc"] == 0 and "Completed without error" in s["out"], f"status {s['out'].strip()!r} rc {s['rc']}")

    def refused():
        s = c.step("ahci.selftest-abort")
        expect(s["rc"] != 0 and "failed" in s["out"], f"rc {s['rc']}, {s['out'].strip()!r}")

    def smart_off():
        succeeded("ahci.smart-off", "S.M.A.R.T. off")
        p = c.props("ahci.props-off")
        expect(not p.get("attributes"), f"{len(p.get('attributes', []))} attributes shown with S.M.A.R.T. off")
        expect("Good" not in str(p.get("Drive_HealthStatus")) and p.get("SMART_DriveStatus") != "Drive is OK",
               f"a verdict with S.M.A.R.T. off: {p.get('Drive_HealthStatus')!r} / {p.get('SMART_DriveStatus')!r}")

    def smart_on():
        succeeded("ahci.smart-on", "S.M.A.R.T. on")
        attributes("ahci.props-on")

    def nvme_identity():
        p = c.props("nvme.props")
        expect("QEMU NVMe" in str(p.get("Drive_ProductID")), f"model {p.get('Drive_ProductID')!r}")
        expect(p.get("Drive_Serial") == DISKS["nvme"]["serial"], f"serial {p.get('Drive_Serial')!r}")

    def nvme_health():
        p = c.props("nvme.props")
        expect(p.get("SMART_Available") is True, f"SMART_Available {p.get('SMART_Available')!r}")
        expect(str(p.get("Drive_HealthStatus", "")).startswith("Life: "),
               f"health {p.get('Drive_HealthStatus')!r} (the health log was not read)")

    def nvme_debug_log():
        s = c.step("nvme.debug-log")
        expect(s["rc"] == 0, f"rc {s['rc']}: {s['err'].strip()[:200]}")
        head, sep, log = s["out"].partition("--- debug log ---")
        expect(sep, "no debug log printed")
        lines = [l for l in log.splitlines() if l.strip()]
        expect(lines, "the debug log of the NVMe drive is empty")
        expect(any("Get NVMe Identify Controller" in l for l in lines) and
               any(re.search(r"NVMe admin command 06h .* OK", l) for l in lines),
               f"the debug log does not tell the NVMe commands: {lines[:8]!r}")

    for role in DISKS:
        c.check(f"{role}.listed", lambda r=role: listed(r))
    for role in ("ahci", "piix"):
        c.check(f"{role}.identity", lambda r=role: identity(r))
        c.check(f"{role}.attributes", lambda r=role: attributes(f"{r}.props"))
        c.check(f"{role}.return-status", lambda r=role: status_ok(r))
    c.check("ahci.bus-sata", lambda: bus("ahci", "SATA"))
    c.check("piix.bus-pata", lambda: bus("piix", "P-ATA"))
    c.check("ahci.selftest", selftest)
    c.check("ahci.refused-command", refused)
    c.check("ahci.smart-off", smart_off)
    c.check("ahci.smart-on", smart_on)
    c.check("usb.serial", lambda: serial("usb"))
    c.check("virtio.serial", lambda: serial("virtio"))
    c.check("usb.no-smart", lambda: no_smart("usb"))
    c.check("virtio.no-smart", lambda: no_smart("virtio"))
    c.check("nvme.bus-nvme", lambda: bus("nvme", "NVMe"))
    c.check("nvme.identity", nvme_identity)
    c.check("nvme.health-log", nvme_health)
    c.check("nvme.debug-log", nvme_debug_log)


# ---------------------------------------------------------------- main

def expected_failures():
    env = os.environ.get("DISKFACTS_GUEST_XFAIL")
    if env is not None:
        return set(env.split())
    f = HERE / "expected-to-fail"
    if not f.exists():
        return set()
    return {l.split("#")[0].strip() for l in f.read_text().splitlines() if l.split("#")[0].strip()}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", required=True, help="the diskfacts-cli binary to test")
    ap.add_argument("--work", help="work folder (default: a temporary folder)")
    ap.add_argument("--cache", default=os.environ.get("DISKFACTS_GUEST_CACHE",
                                                       str(Path.home() / ".cache" / "diskfacts-guest")))
    ap.add_argument("--timeout", type=int, default=int(os.environ.get("DISKFACTS_GUEST_TIMEOUT", "900")))
    args = ap.parse_args()

    if not shutil.which("qemu-system-x86_64"):
        print("SKIPPED: qemu-system-x86_64 is not installed and could not be installed "
              "(scripts/deps.sh installs qemu-system-x86, linux-image-amd64, busybox-static, cpio)")
        return SKIP
    kernel = find_kernel()
    if not kernel:
        print("SKIPPED: no Debian kernel with modules in /boot and /lib/modules (install linux-image-amd64)")
        return SKIP
    if not (Path("/bin/busybox").exists() or shutil.which("busybox")):
        print("SKIPPED: busybox is not installed (install busybox-static)")
        return SKIP
    kver, vmlinuz = kernel
    if not os.access(vmlinuz, os.R_OK):
        print(f"SKIPPED: {vmlinuz} is not readable by this user")
        return SKIP

    cli = Path(args.cli).resolve()
    work = Path(args.work) if args.work else Path(tempfile.mkdtemp(prefix="diskfacts-guest-"))
    work.mkdir(parents=True, exist_ok=True)
    t0 = time.monotonic()
    base = build_base(Path(args.cache), kver, vmlinuz)
    app = build_app(cli, work)
    initrd = work / "initrd.img"
    with open(initrd, "wb") as f:
        for part in (base / "base.cpio.gz", app):
            with open(part, "rb") as src:
                shutil.copyfileobj(src, f)
            # The kernel takes an archive that follows another only at a 4-byte boundary (zeros before it
            # are skipped); otherwise it reads the cpio magic as a compressed stream and drops the rest.
            f.write(b"\0" * (-f.tell() % 4))
    for name in ("console.log", "results.log"):
        (work / name).unlink(missing_ok=True)
    cmd = qemu_command(base, initrd, work)
    log(f"booting kernel {kver} under QEMU (TCG); work folder {work}")
    try:
        subprocess.run(cmd, check=False, timeout=args.timeout, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        log(f"QEMU did not finish within {args.timeout} s")
    log(f"guest ran for {time.monotonic() - t0:.0f} s")
    results = (work / "results.log").read_text(errors="replace") if (work / "results.log").exists() else ""
    if "@@DONE" not in results:
        console = (work / "console.log").read_text(errors="replace") if (work / "console.log").exists() else ""
        print("FAILED: the guest did not finish; last console lines:")
        print("\n".join(console.splitlines()[-40:]))
        print(results[-4000:])
        return 1

    steps, keys, disks = parse_results(results)
    for dl in disks:
        log(f"disk {dl}")
    c = Checks(steps, keys)
    define_checks(c)
    xfail = expected_failures()
    failed, xfailed, xpassed = [], [], []
    for name, ok, detail in c.results:
        if ok and name in xfail:
            xpassed.append(name)
            print(f"PASS   {name}  (listed as expected to fail: remove it from tests/guest/expected-to-fail)")
        elif ok:
            print(f"PASS   {name}")
        elif name in xfail:
            xfailed.append(name)
            print(f"XFAIL  {name}: {detail}")
        else:
            failed.append(name)
            print(f"FAIL   {name}: {detail}")
    print(f"guest: {len(c.results) - len(failed) - len(xfailed)} passed, {len(xfailed)} expected failures, "
          f"{len(failed)} failed (outputs in {work / 'results.log'})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
