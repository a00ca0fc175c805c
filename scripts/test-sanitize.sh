#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer (g++) into
# build-sanitize/ (or $DISKFACTS_SANITIZE_BUILD_DIR) and runs it; any sanitizer report fails the test
# that raised it. The QEMU guest test is left to the normal build (it runs the same code in a guest).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${DISKFACTS_SANITIZE_BUILD_DIR:-$here/build-sanitize}"
jobs="${DISKFACTS_JOBS:-$(nproc)}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# No optimisation, line tables only: readable sanitizer reports and the quickest build (the tests run a
# little slower, the build far quicker).
# The window is left out: its tests drive Qt, whose own allocations the leak checker would report.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=g++ -DDISKFACTS_BUILD_GUI=OFF \
  -DCMAKE_CXX_FLAGS="$flags -O0 -g1" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 600 -LE guest
