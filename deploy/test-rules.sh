#!/bin/sh
# Checks and unit-tests the alerting rules with promtool; exit code 77 (skipped) without promtool.
set -eu
if ! command -v promtool >/dev/null 2>&1; then
  echo "promtool is not installed (package prometheus): skipped"
  exit 77
fi
cd "$(dirname "$0")"
promtool check rules diskfacts.rules.yml
promtool test rules diskfacts.rules.test.yml
