#!/usr/bin/env bash
# Installs what is missing, builds, and runs DiskFacts on this machine's drives.
# Arguments are passed to diskfacts-cli (default: list).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/deps.sh"
bash "$here/scripts/build.sh"
build="${DISKFACTS_BUILD_DIR:-$here/build}"
if [ $# -eq 0 ]; then set -- list; fi
exec "$build/cli/diskfacts-cli" "$@"
