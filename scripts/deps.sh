#!/usr/bin/env bash
# Installs the Debian 12 packages DiskFacts needs, when any is missing.
#   scripts/deps.sh run    what building and running the programs need (scripts/run.sh)
#   scripts/deps.sh        that, and everything the tests need besides (scripts/test.sh)
set -euo pipefail
# Building and running: compiler and build tools, the libraries, the window's platform and fonts, the ID
# lists, python3 (run.sh reads the drive list with it) and pkexec (starts the privileged helper).
run_pkgs=(build-essential cmake ninja-build pkg-config git
          libfmt-dev nlohmann-json3-dev libcli11-dev
          qt6-base-dev qt6-charts-dev qt6-wayland fonts-dejavu-core libudev-dev libblkid-dev libsqlite3-dev
          pci.ids usb.ids python3 pkexec)
# The tests: GoogleTest and Google Benchmark, the disk tools that make and check images, clang for the
# fuzzers, fio, a D-Bus daemon (desktop notifications) and lintian (the Debian package).
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev
           util-linux mount fdisk gdisk dosfstools exfatprogs e2fsprogs ntfs-3g sleuthkit
           clang libclang-rt-14-dev fio dbus lintian)
pkgs=("${run_pkgs[@]}")
[ "${1:-all}" = run ] || pkgs+=("${test_pkgs[@]}")
# The QEMU guest test: an emulator, a kernel with its modules, and a static busybox (no recommends).
guest_pkgs=(qemu-system-x86 linux-image-amd64 busybox-static cpio)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
[ "${1:-all}" = run ] && exit 0
# Optional packages (no recommends): without them the tests that need them skip themselves.
#   optional WHAT-IS-SKIPPED PACKAGE...
optional() {
  local skipped="$1"; shift
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  { $SUDO apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } ||
    echo "Could not install ${missing[*]}: $skipped will be skipped"
}
optional "the QEMU guest test" "${guest_pkgs[@]}"
# The Windows build and its comparison under Wine: the mingw-w64 cross compiler and Wine.
optional "the Windows build and its Wine comparison" g++-mingw-w64-x86-64-posix wine64
# promtool (package prometheus) checks the metrics output in both formats and checks and unit-tests the
# alerting rules of deploy/.
command -v promtool >/dev/null 2>&1 || optional "the promtool check" prometheus
