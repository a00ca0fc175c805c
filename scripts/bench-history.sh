#!/usr/bin/env bash
# Benchmark of the S.M.A.R.T. history database: insert of one reading of 30 attributes (target < 1 ms),
# a year of hourly points of one attribute queried and drawn (target < 100 ms), file size per drive-year.
# Prints the figures; asserts nothing.
#   scripts/bench-history.sh [BUILD_DIR] [WORK_DIR]
# WORK_DIR holds the database while it runs (default: the temporary folder; its disk decides the fsync
# time of the insert).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${DISKFACTS_BUILD_DIR:-$here/build}}"
if [ -n "${2:-}" ]; then
  work="$2"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
cmake --build "$build" --target history-bench >/dev/null
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/tools/historybench/history-bench" "$work"
