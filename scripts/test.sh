#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests and the QEMU guest test
# (build/), the Debian package made from build/ and checked (installed into a throw-away root, run,
# lintian), the unit tests again under AddressSanitizer + UBSan (build-sanitize/), a short run of
# each libFuzzer program (build-fuzz/), and the Windows program cross-built (build-windows/) and
# compared under Wine with the Linux one. Prints the time each stage took.
#   DISKFACTS_TEST_STAGES  stages to run (default "unit package sanitize fuzz windows"; the guest test is
#                          part of "unit")
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
stages="${DISKFACTS_TEST_STAGES:-unit package sanitize fuzz windows}"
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
  # (The same flags as scripts/run.sh, which builds the programs into the same folder.)
  bash "$here/scripts/build.sh" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DDISKFACTS_BUILD_TESTS=ON
  local build="${DISKFACTS_BUILD_DIR:-$here/build}"
  (cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 300)
}
package() {
  # The package of the programs built by the unit stage (built here first when that stage did not run).
  # (The stage runs as an if's condition, where set -e does not act: each step says when it failed.)
  local build="${DISKFACTS_BUILD_DIR:-$here/build}"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" >/dev/null || return 1
  fi
  local deb root
  deb=$(bash "$here/scripts/package.sh" "$build") || return 1
  echo "package: $deb ($(du -k "$deb" | cut -f1) kB)"
  dpkg-deb --field "$deb" Depends Recommends
  # Its dependencies are met on this machine (dpkg checks them without installing), and dpkg installs it
  # into a throw-away root (whose empty database knows none of them, hence --force-depends there).
  dpkg --dry-run -i "$deb" >/dev/null || { echo "package: dpkg would not install it"; return 1; }
  root=$(mktemp -d)
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$root/dpkg.log" 2>&1 ||
    { cat "$root/dpkg.log"; rm -rf "$root"; echo "package: dpkg did not install it"; return 1; }
  local ok=0
  {
    "$root/usr/bin/diskfacts-cli" --version &&
    "$root/usr/libexec/diskfacts-helper" --version &&
    "$root/usr/bin/diskfacts-cli" --simulate "$here/demo/drives" list &&
    # A settings write is handed to the installed Qt program and read back by the one without Qt.
    HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" "$root/usr/bin/diskfacts-cli" settings set WT 5 &&
    HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" "$root/usr/bin/diskfacts-cli" settings |
      grep -q "WT.*5" &&
    # The monitoring service's unit.
    grep -q '^ExecStart=/usr/bin/diskfacts-cli' "$root/lib/systemd/system/diskfacts-metrics.service" &&
    # The installed command line through the installed helper (started directly, not through pkexec).
    DISKFACTS_HELPER="$root/usr/libexec/diskfacts-helper --simulate $here/demo/drives" \
      "$root/usr/bin/diskfacts-cli" --helper smart 0D >"$root/smart.txt" &&
    grep -q "Health:" "$root/smart.txt" &&
    QT_QPA_PLATFORM=offscreen "$root/usr/bin/diskfacts" --simulate "$here/demo/drives" --screenshot "$root/window.png" &&
    [ -s "$root/window.png" ] &&
    # The polkit action names the helper where the package puts it.
    grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/diskfacts-helper</annotate>' \
      "$root/usr/share/polkit-1/actions/org.orlo.diskfacts.policy" &&
    zcat "$root/usr/share/man/man1/diskfacts-cli.1.gz" | grep -q '^\.SS logs'
  } || ok=1
  rm -rf "$root"
  [ $ok -eq 0 ] || { echo "package: the installed files failed a check"; return 1; }
  if ! command -v lintian >/dev/null 2>&1; then
    echo "package: lintian is not installed (scripts/deps.sh installs it)"
    return 1
  fi
  lintian --fail-on error "$deb"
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
    package) stage package package ;;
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
