#!/usr/bin/env bash
# Builds the libFuzzer programs (clang++, AddressSanitizer + UBSan) into build-fuzz/ (or
# $DISKFACTS_FUZZ_BUILD_DIR) and runs each for a short time on a seed corpus made from the demo drives.
# Fails when a program finds a crash, leak, hang or sanitizer report; the input is kept under
# <build>/artifacts/<program>/.
#   DISKFACTS_FUZZ_SECONDS   run time of each program (default 10)
#   DISKFACTS_FUZZ_TARGETS   programs to run (default: all, e.g. "fuzz_identify fuzz_sense")
#   DISKFACTS_FUZZ_XFAIL     programs whose findings are reported but do not fail the run
#                            (default: the names in tests/fuzz/expected-to-fail, one a line)
# Arguments: files to replay instead of fuzzing, as PROGRAM=FILE (e.g. fuzz_fixture=tests/fuzz/crashes/...).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${DISKFACTS_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${DISKFACTS_FUZZ_SECONDS:-10}"
jobs="${DISKFACTS_JOBS:-$(nproc)}"

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" -DCMAKE_CXX_COMPILER=clang++ \
  -DDISKFACTS_BUILD_FUZZ=ON -DDISKFACTS_BUILD_TESTS=OFF -DDISKFACTS_BUILD_GUI=OFF "${launcher[@]}" >/dev/null
mapfile -t lines < "$build/fuzz-targets.txt"
all=()
for l in "${lines[@]}"; do all+=("${l%% *}"); done
read -r -a targets <<< "${DISKFACTS_FUZZ_TARGETS:-${all[*]}}"
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

if [ $# -gt 0 ]; then
  rc=0
  for a in "$@"; do "$build/tests/fuzz/${a%%=*}" "${a#*=}" || rc=1; done
  exit $rc
fi

xfail="${DISKFACTS_FUZZ_XFAIL-$({ grep -v '^#' "$here/tests/fuzz/expected-to-fail" 2>/dev/null || true; } | tr '\n' ' ')}"
failed=() expected=()
for t in "${targets[@]}"; do
  seeds=""
  for l in "${lines[@]}"; do [ "${l%% *}" = "$t" ] && seeds="${l#* }"; done
  [ "$seeds" = "$t" ] && seeds=""
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  # One seed per demo drive: its named files, concatenated.
  if [ -n "$seeds" ]; then
    for d in "$here"/demo/drives/*/; do
      out="$corpus/seed-$(basename "$d")"
      : > "$out"
      for f in $seeds; do [ -f "$d/$f" ] && cat "$d/$f" >> "$out"; done
    done
  fi
  hand="$here/tests/fuzz/seeds/${t#fuzz_}"
  [ -d "$hand" ] && cp -f "$hand"/* "$corpus"/ 2>/dev/null || true
  echo "fuzz: $t for ${seconds}s"
  log="$build/$t.log"
  if "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" > "$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$log" | tr '\n' ' ' | sed 's/^/  /'; echo
  else
    grep -E 'ERROR: |SUMMARY: |runtime error|Test unit written' "$log" | head -8 | sed 's/^/  /'
    if [[ " $xfail " == *" $t "* ]]; then
      echo "  $t: finding in a program listed as expected to fail (see $log)"
      expected+=("$t")
    else
      echo "  $t FAILED (log: $log)"
      failed+=("$t")
    fi
  fi
done
[ ${#expected[@]} -gt 0 ] && echo "fuzz: expected failures: ${expected[*]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzz: all programs ran clean"
