#!/usr/bin/env bash
# Builds diskfacts-cli and runs it in the QEMU guest (the ctest test guest_qemu) on its own.
# Arguments go to tests/guest/guest_test.py (e.g. --work DIR to keep the guest's outputs).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${DISKFACTS_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target diskfacts-cli
exec python3 "$here/tests/guest/guest_test.py" --cli "$build/cli/diskfacts-cli" "$@"
