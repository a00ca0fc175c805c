#!/usr/bin/env bash
# Builds the Debian package diskfacts_VERSION_amd64.deb from the programs already built in build/ (or
# $DISKFACTS_BUILD_DIR): installs them into a staging root, adds the man pages (made from the programs'
# --help), the copyright and changelog, the package's dependencies (dpkg-shlibdeps), and packs it with
# dpkg-deb. Programs that are not built yet are built first (only they).
#   scripts/package.sh [OUTPUT_DIR]     (default: the build folder)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${DISKFACTS_BUILD_DIR:-$here/build}"
out="${1:-$build}"
[ -f "$build/CMakeCache.txt" ] || { echo "package: $build is not configured; run scripts/build.sh or scripts/run.sh first" >&2; exit 1; }
cmake --build "$build" --target diskfacts diskfacts-cli diskfacts-cli-qt diskfacts-helper -j"$(nproc)" >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || version=$(sed -n 's/^project(DiskFacts VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
arch=$(dpkg --print-architecture)
stage="$build/package-root"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
# Debian 12 keeps the systemd units in /lib/systemd/system.
if [ -d "$stage/usr/lib/systemd" ]; then
  mkdir -p "$stage/lib"
  mv "$stage/usr/lib/systemd" "$stage/lib/systemd"
  rmdir --ignore-fail-on-non-empty "$stage/usr/lib"
fi
# The monitoring service's units from deploy/, when the tree has them.
shopt -s nullglob
units=("$here"/deploy/*.service "$here"/deploy/*.timer)
shopt -u nullglob
if ((${#units[@]})); then
  install -d "$stage/lib/systemd/system"
  install -m 0644 "${units[@]}" "$stage/lib/systemd/system/"
fi

# Man pages from the programs' own help (the window's help needs no display).
man="$stage/usr/share/man/man1"
mkdir -p "$man"
python3 "$here/packaging/make-man.py" "$stage/usr/bin/diskfacts-cli" diskfacts-cli "$version" >"$man/diskfacts-cli.1"
QT_QPA_PLATFORM=offscreen python3 "$here/packaging/make-man.py" "$stage/usr/bin/diskfacts" diskfacts "$version" \
  >"$man/diskfacts.1"
mkdir -p "$stage/usr/share/man/man8"
python3 "$here/packaging/make-man.py" "$stage/usr/libexec/diskfacts-helper" diskfacts-helper "$version" 8 \
  >"$stage/usr/share/man/man8/diskfacts-helper.8"
gzip -9n "$man"/*.1 "$stage/usr/share/man/man8"/*.8

doc="$stage/usr/share/doc/diskfacts"
mkdir -p "$doc"
cp "$here/packaging/copyright" "$doc/copyright"
{
  echo "diskfacts ($version) unstable; urgency=medium"
  echo
  echo "  * Package built from the source tree (git $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown))."
  echo
  echo " -- DiskFacts developers <diskfacts@orlo.example>  $(date -R -d "@$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)")"
} | gzip -9n >"$doc/changelog.gz"

# Dependencies of the programs' libraries.
shlib_dir=$(mktemp -d)
mkdir -p "$shlib_dir/debian"
printf 'Source: diskfacts\n\nPackage: diskfacts\nArchitecture: any\n' >"$shlib_dir/debian/control"
bins=()
for f in "$stage"/usr/bin/* "$stage"/usr/libexec/*; do bins+=("$(readlink -f "$f")"); done
depends=$(cd "$shlib_dir" && dpkg-shlibdeps -O "${bins[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
rm -rf "$shlib_dir"
# The window's platform plugins and fonts are loaded at run time, not linked.
depends="$depends, qt6-qpa-plugins, fonts-dejavu-core, pci.ids, usb.ids"

mkdir -p "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<EOF
Package: diskfacts
Version: $version
Architecture: $arch
Maintainer: DiskFacts developers <diskfacts@orlo.example>
Installed-Size: $size
Depends: $depends
Recommends: pkexec
Suggests: qt6-wayland
Section: admin
Priority: optional
Homepage: https://orlo.example/diskfacts
Description: disk information and S.M.A.R.T. viewer
 DiskFacts shows what can be learnt about hard disks and solid-state
 drives: IDENTIFY data, S.M.A.R.T. attributes and device logs, the
 controller, partition tables and boot records, and judges each drive's
 health. It has a Qt window (diskfacts) and a command line (diskfacts-cli).
 .
 Run as a normal user, the window and the command line reach the drives
 through a small privileged helper (diskfacts-helper), started once per
 session through pkexec; it performs only named, checked operations.
EOF
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -print | sed 's|^\./||' | sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 0755 {} +
mkdir -p "$out"
deb="$out/diskfacts_${version}_${arch}.deb"
dpkg-deb --build --root-owner-group -Zxz "$stage" "$deb" >/dev/null
echo "$deb"
