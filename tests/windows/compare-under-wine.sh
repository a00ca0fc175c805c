#!/usr/bin/env bash
# Runs the Linux diskfacts-cli and the Windows diskfacts-cli.exe (under Wine) on the simulated demo
# drives and compares what they print: list, info, props --json, smart, logs, partitions and report
# must be the same byte for byte, apart from the differences named in normalise() below. Then checks
# the Windows program's own facts under Wine: the operating-system facts are plausible and the
# settings land in the registry key of the classic settings functions.
#   compare-under-wine.sh LINUX_CLI WINDOWS_EXE [WORK_DIR]
set -euo pipefail
linux_cli=$1
windows_exe=$2
work=${3:-$(mktemp -d)}
here="$(cd "$(dirname "$0")/../.." && pwd)"
case $linux_cli in /*) ;; *) linux_cli="$PWD/$linux_cli" ;; esac
case $windows_exe in /*) ;; *) windows_exe="$PWD/$windows_exe" ;; esac
case $work in /*) ;; *) work="$PWD/$work" ;; esac
# Both programs run in the source folder and are given the drives by the same relative name.
cd "$here"
drives=demo/drives
wine=${DISKFACTS_WINE:-/usr/lib/wine/wine64}
wineserver=${DISKFACTS_WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$wine" ] || wine=$(command -v wine64 || true)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
  echo "compare-under-wine: wine64 not found" >&2
  exit 3
fi
rm -rf "$work/linux" "$work/windows"
mkdir -p "$work/linux" "$work/windows"
# A Wine prefix of its own (kept between runs: making one takes several seconds), its settings reset
# below, so the Windows program reads the settings' defaults as the Linux one does from an empty file.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One wineserver for every run: Wine starts once, not once per command.
mkdir -p "$WINEPREFIX"
"$wineserver" -p 60
# The prefix is made once, before the runs (its first start takes several seconds).
"$wine" wineboot -i >/dev/null 2>&1 || true
# No setting left from an earlier run: both programs read the defaults.
"$wine" "$windows_exe" settings reset >/dev/null
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
# The Linux program reads an empty settings file; the Windows one its registry (never a file).
unset DISKFACTS_SETTINGS_FILE
linux_settings="$work/linux/settings.conf"
win_drives=$drives

runs=(list "info --all" "props --all --json" "smart --all")
keys=$(DISKFACTS_SETTINGS_FILE=$linux_settings "$linux_cli" --simulate "$drives" --json list | python3 -c 'import json,sys; print(" ".join(d["key"] for d in json.load(sys.stdin)))')
for k in $keys; do runs+=("logs $k" "partitions $k"); done

t0=$SECONDS
i=0
for r in "${runs[@]}"; do
  i=$((i + 1))
  # shellcheck disable=SC2086
  DISKFACTS_SETTINGS_FILE=$linux_settings "$linux_cli" --simulate "$drives" $r >"$work/linux/$i.out" 2>"$work/linux/$i.err" || echo "exit $?" >>"$work/linux/$i.err"
  # shellcheck disable=SC2086
  "$wine" "$windows_exe" --simulate "$win_drives" $r >"$work/windows/$i.out" 2>"$work/windows/$i.err" || echo "exit $?" >>"$work/windows/$i.err"
  echo "$r" >"$work/linux/$i.cmd"
done
DISKFACTS_SETTINGS_FILE=$linux_settings "$linux_cli" --simulate "$drives" report --all -o "$work/linux/report.html" >"$work/linux/report.out" 2>&1 || true
"$wine" "$windows_exe" --simulate "$win_drives" report --all -o "$work/windows/report.html" \
  >"$work/windows/report.out" 2>&1 || true
echo "compare-under-wine: $((${#runs[@]} + 1)) commands on each side in $((SECONDS - t0)) s"

# The differences that belong to the platform, and only those: facts of the system the program runs
# on, not of the drives. The report names that system and the time it was written; the information
# page shows whether that system has TRIM switched on (Linux: the discard settings; Wine: no
# DisableDeleteNotification value, so "not known" and no row).
normalise() {
  sed -E \
    -e 's#^<b>Date: [0-9.]+ [0-9:]+</b><br>(\r?)$#<b>Date: (when)</b><br>\1#' \
    -e 's#^<b>OS: .*</b><br><br>(\r?)$#<b>OS: (system)</b><br><br>\1#' \
    -e '/^TRIM Support by OS: /d' \
    "$1"
}

failed=0
for ((n = 1; n <= ${#runs[@]}; n++)); do
  if ! cmp -s <(normalise "$work/linux/$n.out") <(normalise "$work/windows/$n.out") ||
     ! cmp -s "$work/linux/$n.err" "$work/windows/$n.err"; then
    echo "DIFFERENT: $(cat "$work/linux/$n.cmd")"
    diff -u <(normalise "$work/linux/$n.out") <(normalise "$work/windows/$n.out") | head -20 || true
    diff -u "$work/linux/$n.err" "$work/windows/$n.err" | head -10 || true
    failed=1
  fi
done
if ! diff -u <(normalise "$work/linux/report.html") <(normalise "$work/windows/report.html") >"$work/report.diff"; then
  echo "DIFFERENT: report --all"
  head -40 "$work/report.diff"
  failed=1
fi
[ -s "$work/linux/report.html" ] || { echo "no report written"; failed=1; }

# The Windows program's own facts under Wine.
sys=$("$wine" "$windows_exe" --json system | tr -d '\r')
echo "$sys" | python3 -c '
import json, re, sys
s = json.load(sys.stdin)
problems = []
if not re.match(r"Windows \S.* \(\d+\.\d+\.\d+\)", s["FullName"]): problems.append("FullName " + repr(s["FullName"]))
if "Unknown Windows Version" in s["FullName"]: problems.append("unknown version")
if s["Architecture"] != "64bit": problems.append("Architecture " + repr(s["Architecture"]))
if s["TRIM_OSSupport"] not in (0, 1, 255): problems.append("TRIM_OSSupport %r" % s["TRIM_OSSupport"])
if not s["WMICPUName"].strip() or "  " in s["WMICPUName"]: problems.append("WMICPUName " + repr(s["WMICPUName"]))
print("system under Wine:", s["FullName"], "|", s["Architecture"], "|", s["WMICPUName"], "| TRIM", s["TRIM_OSSupport"])
if problems:
    print("IMPLAUSIBLE:", "; ".join(problems)); sys.exit(1)
' || failed=1

# The Windows back end itself: Wine offers no physical drives, so the list is empty or holds what
# Wine makes up; the program must list it and end normally.
if ! real=$("$wine" "$windows_exe" list 2>&1); then
  echo "WINDOWS BACK END: 'list' failed under Wine: $real"
  failed=1
else
  echo "list under Wine (no simulated drives): $(echo "$real" | tr -d '\r' | wc -l) line(s)"
fi

# Settings: stored in HKEY_CURRENT_USER\Software\VB and VBA Program Settings\ORLDF\Settings.
"$wine" "$windows_exe" settings set HS on >/dev/null
reg=$("$wine" reg query 'HKCU\Software\VB and VBA Program Settings\ORLDF\Settings' /v HS 2>&1 | tr -d '\r' || true)
if ! echo "$reg" | grep -Eq 'HS +REG_SZ +1$'; then
  echo "SETTINGS: HS=1 is not in the registry key: $reg"
  failed=1
fi
listed=$("$wine" "$windows_exe" settings | tr -d '\r')
"$wine" "$windows_exe" settings reset >/dev/null
after=$("$wine" "$windows_exe" settings | tr -d '\r')
if [ "$listed" != "HS: 1" ] || [ -n "$after" ]; then
  echo "SETTINGS: listed '$listed' after saving, '$after' after the reset"
  failed=1
fi

if [ $failed -ne 0 ]; then
  echo "compare-under-wine: FAILED (outputs in $work)"
  exit 1
fi
echo "compare-under-wine: the Windows program prints what the Linux one does; system facts and settings plausible"
