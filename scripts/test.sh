#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests and the QEMU guest test
# (build/), the unit tests again under AddressSanitizer + UBSan (build-sanitize/), a short run of
# each libFuzzer program (build-fuzz/), and the Windows program cross-built (build-windows/) and
# compared under Wine with the Linux one. Prints the time each stage took.
#   DISKFACTS_TEST_STAGES  stages to run (default "unit sanitize fuzz windows"; the guest test is part of "unit")
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
stages="${DISKFACTS_TEST_STAGES:-unit sanitize fuzz windows}"
times=()
failed=()
stage() {
  local name=$1; shift
  local t0=$SECONDS
  echo "=== $name"
  if "$@"; then times+=("$name $((SECONDS - t0)) s"); else times+=("$name $((SECONDS - t0)) s FAILED"); failed+=("$name"); fi
}
unit() {
  # The tests need no debugger information; leaving it out makes the build markedly quicker.
  bash "$here/scripts/build.sh" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
  local build="${DISKFACTS_BUILD_DIR:-$here/build}"
  (cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 300)
}
windows() {
  # Skipped, with a message, when mingw-w64 or Wine could not be installed.
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
    echo "windows: skipped: the mingw-w64 compiler (g++-mingw-w64-x86-64-posix) is not installed"
    return 0
  fi
  if [ ! -x /usr/lib/wine/wine64 ] && ! command -v wine64 >/dev/null 2>&1; then
    echo "windows: skipped: Wine (wine64) is not installed"
    return 0
  fi
  local t0=$SECONDS
  bash "$here/scripts/build-windows.sh"
  echo "windows: cross build $((SECONDS - t0)) s"
  # The Linux program to compare with: the unit stage's, or built here when that stage did not run.
  local build="${DISKFACTS_BUILD_DIR:-$here/build}"
  if [ ! -x "$build/cli/diskfacts-cli" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" >/dev/null
    cmake --build "$build" --target diskfacts-cli -j"$(nproc)"
  fi
  bash "$here/tests/windows/compare-under-wine.sh" "$build/cli/diskfacts-cli" \
    "${DISKFACTS_WINDOWS_BUILD_DIR:-$here/build-windows}/bin/diskfacts-cli.exe" \
    "${DISKFACTS_WINDOWS_BUILD_DIR:-$here/build-windows}/compare"
}
stage deps bash "$here/scripts/deps.sh"
for s in $stages; do
  case $s in
    unit) stage unit unit ;;
    sanitize) stage sanitize bash "$here/scripts/test-sanitize.sh" ;;
    fuzz) stage fuzz bash "$here/scripts/fuzz.sh" ;;
    windows) stage windows windows ;;
    *) echo "unknown stage $s" >&2; exit 2 ;;
  esac
done
echo "=== times"
printf '  %s\n' "${times[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
