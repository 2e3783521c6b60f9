#!/usr/bin/env bash
# The Debian package CPack makes of the install: checked by lintian (no
# error allowed; its warnings are shown), unpacked into a temporary root (no
# dpkg -i), its programs run from there, away from the source folder, and
# find their data beside them.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=("$scratch"/out/paintitwarm_*.deb)
[[ ${#deb[@]} == 1 && -f ${deb[0]} ]] || fail "no single paintitwarm .deb made"
# The converter library's headers, archive, CMake package and pkg-config
# file come in a package of their own.
dev=("$scratch"/out/libtfx-dev_*.deb)
[[ ${#dev[@]} == 1 && -f ${dev[0]} ]] || fail "no single libtfx-dev .deb made"
dpkg-deb -c "${dev[0]}" > "$scratch/dev.list"
for file in ./usr/include/tfx/tfx.h ./usr/lib/libtfx.a ./usr/lib/cmake/tfx/tfxConfig.cmake ./usr/lib/pkgconfig/tfx.pc; do
  grep -q " $file\$" "$scratch/dev.list" || fail "libtfx-dev has no $file"
done
dpkg-deb -c "${deb[0]}" > "$scratch/programs.list"
if grep -q ' ./usr/include/' "$scratch/programs.list"; then fail "the programs' package carries headers"; fi
[[ $(dpkg-deb -f "${deb[0]}" Package Version) == $'Package: paintitwarm\nVersion: '"$version" ]] ||
  fail "wrong name or version: $(dpkg-deb -f "${deb[0]}" Package Version)"
dpkg-deb -f "${deb[0]}" Depends | grep -q 'libsdl2' || fail "the libraries are not among its dependencies"

# Debian's own checks of a package; root is told it should not run them.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/packages-tests.txt)"
lintian --tag-display-limit 0 --fail-on error "${deb[0]}" > "$scratch/lintian.log" 2>&1 ||
  { grep -v 'running with root privileges' "$scratch/lintian.log" >&2; fail "lintian found errors"; }
grep -v 'running with root privileges' "$scratch/lintian.log" || true
lintian --tag-display-limit 0 --fail-on error "${dev[0]}" > "$scratch/lintian-dev.log" 2>&1 ||
  { grep -v 'running with root privileges' "$scratch/lintian-dev.log" >&2; fail "lintian found errors in libtfx-dev"; }
grep -v 'running with root privileges' "$scratch/lintian-dev.log" || true

root=$scratch/root
dpkg-deb -x "${deb[0]}" "$root"
for file in bin/paintitwarm bin/paintitwarm-record bin/tfxconv \
    share/paintitwarm/data/music.ogg share/paintitwarm/data/font.bmp share/paintitwarm/data/1.bmp \
    share/man/man1/paintitwarm.1.gz share/man/man1/paintitwarm-record.1.gz share/man/man1/tfxconv.1.gz \
    share/doc/paintitwarm/copyright share/doc/paintitwarm/changelog.gz; do
  [[ -f $root/usr/$file ]] || fail "no usr/$file"
done
# A new version needs its entry in the changelog first.
latest=$(gzip -dc "$root/usr/share/doc/paintitwarm/changelog.gz" | head -n 1)
[[ $latest == "paintitwarm ($version) "* ]] ||
  fail "the changelog's latest entry is '$latest': add one for $version to cmake/debian/changelog"
for file in "$source"/data/*; do
  cmp -s "$file" "$root/usr/share/paintitwarm/data/${file##*/}" || fail "${file##*/} differs from the source's"
done

# From a folder with no data/: the installed data, found beside the program.
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
[[ $("$root/usr/bin/paintitwarm-record" --version) == "paintitwarm-record $version" ]] || fail "recorder --version"
[[ $("$root/usr/bin/paintitwarm" --version) == "paintitwarm $version" ]] || fail "paintitwarm --version"
"$root/usr/bin/paintitwarm" --help | grep -qF "$root/usr/share/paintitwarm/data" ||
  fail "paintitwarm --help does not name the installed data folder"
"$root/usr/bin/paintitwarm-record" --format png --at 2610 --out shot.png || fail "the recorder failed"
(cd "$source" && "$build/src/record/paintitwarm-record" --format png --at 2610 --out "$scratch/source.png")
cmp -s shot.png "$scratch/source.png" || fail "the installed recorder's picture differs from the source tree's"
echo "package: $(basename "${deb[0]}") holds the programs, data and pages; its recorder runs from the unpacked root"
