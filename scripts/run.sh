#!/usr/bin/env bash
# Installs what is missing, builds, and runs DiskFacts on this machine's drives.
# Without arguments: the window when a display is available (X11 or Wayland), otherwise the
# information page of every drive as text. With arguments: they are passed to diskfacts-cli;
# `gui [ARGS]` passes ARGS to the window instead (e.g. `gui --simulate demo/drives`).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/deps.sh"
bash "$here/scripts/build.sh"
build="${DISKFACTS_BUILD_DIR:-$here/build}"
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
[ "$(id -u)" -eq 0 ] || echo "(not root: S.M.A.R.T. and some identity facts need root rights)"
keys=$("$cli" --json list | python3 -c 'import json,sys; print("\n".join(e["key"] for e in json.load(sys.stdin)))')
if [ -z "$keys" ]; then
  echo "No drives found."
  exit 0
fi
for key in $keys; do
  echo
  echo "=== $key ==="
  "$cli" info "$key" || true
done
