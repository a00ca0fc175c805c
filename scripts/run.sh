#!/usr/bin/env bash
# Installs what building and running need, builds the programs (not the tests, tools or fuzzers), and
# runs DiskFacts on this machine's drives.
# Without arguments: the window when a display is available (X11 or Wayland), otherwise the
# information page of every drive as text, and a picture of the window on the demo drives. With
# arguments: they are passed to diskfacts-cli; `gui [ARGS]` passes ARGS to the window instead
# (e.g. `gui --simulate demo/drives`).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/deps.sh" run
build="${DISKFACTS_BUILD_DIR:-$here/build}"
# The flags of scripts/test.sh, so that running one after the other rebuilds nothing that is up to date;
# the tests are configured only where GoogleTest is installed (scripts/test.sh installs it).
flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
if ! dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed"; then
  flags+=(-DDISKFACTS_BUILD_TESTS=OFF)
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target diskfacts diskfacts-cli diskfacts-cli-qt diskfacts-helper
cli="$build/cli/diskfacts-cli"
gui="$build/ui/diskfacts"
has_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }

if [ "${1:-}" = "gui" ]; then
  shift
  exec "$gui" "$@"
fi
if [ $# -gt 0 ]; then
  exec "$cli" "$@"
fi
if has_display && [ -x "$gui" ]; then
  exec "$gui"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): printing the information of every drive instead."
[ "$(id -u)" -eq 0 ] || echo "(not root: the drives are read through the privileged helper, started through pkexec)"
keys=$("$cli" --json list | python3 -c 'import json,sys; print("\n".join(e["key"] for e in json.load(sys.stdin)))')
if [ -z "$keys" ]; then
  echo "No drives found."
else
  for key in $keys; do
    echo
    echo "=== $key ==="
    "$cli" info "$key" || true
  done
fi
shot="${TMPDIR:-/tmp}/diskfacts-demo-smart.png"
echo
if QT_QPA_PLATFORM=offscreen "$gui" --simulate "$here/demo/drives" --select 0D --page smart --screenshot "$shot" 2>/dev/null; then
  echo "The window on the demo drives (the failing drive's S.M.A.R.T. page): $shot"
fi
echo "To see the window without a display, render any page of it into a picture, for example:"
echo "  QT_QPA_PLATFORM=offscreen $gui --simulate $here/demo/drives --select 0D --page smart --screenshot /tmp/smart.png"
echo "(--page info|smart|control|logs|history|sector; --select takes a drive key of 'diskfacts-cli --simulate demo/drives list')"
