#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests and the QEMU guest test
# (build/), the unit tests again under AddressSanitizer + UBSan (build-sanitize/), and a short run of
# each libFuzzer program (build-fuzz/). Prints the time each stage took.
#   DISKFACTS_TEST_STAGES  stages to run (default "unit sanitize fuzz"; the guest test is part of "unit")
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
stages="${DISKFACTS_TEST_STAGES:-unit sanitize fuzz}"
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
stage deps bash "$here/scripts/deps.sh"
for s in $stages; do
  case $s in
    unit) stage unit unit ;;
    sanitize) stage sanitize bash "$here/scripts/test-sanitize.sh" ;;
    fuzz) stage fuzz bash "$here/scripts/fuzz.sh" ;;
    *) echo "unknown stage $s" >&2; exit 2 ;;
  esac
done
echo "=== times"
printf '  %s\n' "${times[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
