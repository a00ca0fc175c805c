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
# A fresh Wine prefix: a fresh registry, so the Windows program reads the settings' defaults as the
# Linux one does from an empty settings file.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One wineserver for every run: Wine starts once, not once per command.
"$wineserver" -p 60
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
export DISKFACTS_SETTINGS_FILE="$work/linux/settings.conf"
win_drives=$drives

runs=(list "info --all" "props --all --json" "smart --all")
keys=$("$linux_cli" --simulate "$drives" --json list | python3 -c 'import json,sys; print(" ".join(d["key"] for d in json.load(sys.stdin)))')
for k in $keys; do runs+=("logs $k" "partitions $k"); done

t0=$SECONDS
i=0
for r in "${runs[@]}"; do
  i=$((i + 1))
  # shellcheck disable=SC2086
  "$linux_cli" --simulate "$drives" $r >"$work/linux/$i.out" 2>"$work/linux/$i.err" || echo "exit $?" >>"$work/linux/$i.err"
  # shellcheck disable=SC2086
  (unset DISKFACTS_SETTINGS_FILE; "$wine" "$windows_exe" --simulate "$win_drives" $r) \
    >"$work/windows/$i.out" 2>"$work/windows/$i.err" || echo "exit $?" >>"$work/windows/$i.err"
  echo "$r" >"$work/linux/$i.cmd"
done
"$linux_cli" --simulate "$drives" report --all -o "$work/linux/report.html" >"$work/linux/report.out" 2>&1 || true
(unset DISKFACTS_SETTINGS_FILE; "$wine" "$windows_exe" --simulate "$win_drives" report --all \
  -o "$("$wine" winepath -w "$work/windows/report.html" 2>/dev/null | tr -d '\r')") >"$work/windows/report.out" 2>&1 || true
echo "compare-under-wine: $((${#runs[@]} + 1)) commands on each side in $((SECONDS - t0)) s"

# The differences that belong to the platform, and only those:
#  - the report names the system it was written on (operating system, processor) and when;
#  - the report's own file name is the one each side was given.
normalise() {
  sed -E \
    -e 's#(Operating System[^<]*</t[dh]>[^<]*<t[dh][^>]*>)[^<]*#\1(system)#g' \
    -e 's#(CPU[^<]*</t[dh]>[^<]*<t[dh][^>]*>)[^<]*#\1(cpu)#g' \
    -e "s#$work/(linux|windows)/#WORK/#g" \
    -e 's#[A-Z]:\\[^ "<]*\\(linux|windows)\\#WORK/#g' \
    "$1"
}

failed=0
for ((n = 1; n <= ${#runs[@]}; n++)); do
  if ! cmp -s "$work/linux/$n.out" "$work/windows/$n.out" || ! cmp -s "$work/linux/$n.err" "$work/windows/$n.err"; then
    echo "DIFFERENT: $(cat "$work/linux/$n.cmd")"
    diff -u "$work/linux/$n.out" "$work/windows/$n.out" | head -20 || true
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

# Settings: stored in HKEY_CURRENT_USER\Software\VB and VBA Program Settings\ORLDF\Settings.
"$wine" "$windows_exe" settings set HS -1 >/dev/null
reg=$("$wine" reg query 'HKCU\Software\VB and VBA Program Settings\ORLDF\Settings' /v HS 2>/dev/null | tr -d '\r')
if ! echo "$reg" | grep -Eq 'HS +REG_SZ +-1'; then
  echo "SETTINGS: HS=-1 is not in the registry key: $reg"
  failed=1
fi
listed=$("$wine" "$windows_exe" settings | tr -d '\r')
"$wine" "$windows_exe" settings reset >/dev/null
after=$("$wine" "$windows_exe" settings | tr -d '\r')
if [ "$listed" != "HS: -1" ] || [ -n "$after" ]; then
  echo "SETTINGS: listed '$listed' after saving, '$after' after the reset"
  failed=1
fi

if [ $failed -ne 0 ]; then
  echo "compare-under-wine: FAILED (outputs in $work)"
  exit 1
fi
echo "compare-under-wine: the Windows program prints what the Linux one does; system facts and settings plausible"
