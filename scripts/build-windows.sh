#!/usr/bin/env bash
# Cross-builds the command-line program for 64-bit Windows with mingw-w64 into build-windows/
# (or $DISKFACTS_WINDOWS_BUILD_DIR): build-windows/bin/diskfacts-cli.exe, statically linked, with the
# PCI and USB name lists beside it. The core library and diskfacts-cli only: no window, no tests.
#   scripts/build-windows.sh [extra cmake arguments]
# Exits 3 (and says so) when the mingw-w64 compiler is not installed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${DISKFACTS_WINDOWS_BUILD_DIR:-$here/build-windows}"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "build-windows: x86_64-w64-mingw32-g++-posix not found (Debian package g++-mingw-w64-x86-64-posix)" >&2
  exit 3
fi
# The header-only libraries of the build machine, and nothing else of its /usr/include.
hdr="$build/host-headers"
mkdir -p "$hdr/include"
for lib in fmt nlohmann CLI; do
  [ -d "/usr/include/$lib" ] || { echo "build-windows: /usr/include/$lib is missing (scripts/deps.sh installs it)" >&2; exit 2; }
  ln -sfn "/usr/include/$lib" "$hdr/include/$lib"
done
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1: the program runs quickly enough and builds markedly faster than with -O2.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DDISKFACTS_HOST_HEADERS="$hdr" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DDISKFACTS_BUILD_GUI=OFF -DDISKFACTS_BUILD_TESTS=OFF -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$build/bin" \
  "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" --target diskfacts-cli -j"$(nproc)"
for ids in pci.ids usb.ids; do
  for dir in /usr/share/misc /usr/share/hwdata; do
    if [ -f "$dir/$ids" ]; then cp "$dir/$ids" "$build/bin/$ids"; break; fi
  done
done
echo "build-windows: $build/bin/diskfacts-cli.exe"
