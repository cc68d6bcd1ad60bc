#!/usr/bin/env bash
# The two Debian packages made by cpack from a build of the README's install commands,
# listed, unpacked into a scratch root and used from there: the door's programs run,
# the example door builds against the kit as the package lays it out (both routes).
#   debian_packages.sh BUILD OUT          packages made, checked; left in OUT
#   debian_packages.sh --lintian OUT      lintian on them: no errors (77: no lintian)
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
here=$(dirname "$(realpath "$0")")

if [ "$1" = --lintian ]; then
    command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
    debs=("$2"/*.deb)
    [ ${#debs[@]} -eq 2 ] || fail "expected two packages in $2"
    # Errors fail; warnings and the rest are shown for the record.
    lintian --fail-on error --tag-display-limit 0 "${debs[@]}" || fail "lintian found errors"
    echo "lintian: no errors in ${debs[*]##*/}"
    exit 0
fi

build=$1 out=$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
rm -rf "$out" "$build"/*.deb
mkdir -p "$out"
(cd "$build" && cpack -G DEB) >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack -G DEB"; }
mv "$build"/*.deb "$out/"
arch=$(dpkg --print-architecture)
door=$out/glimmerboards_${version}-1_${arch}.deb
dev=$out/libgatewick-dev_${version}-1_${arch}.deb
[ -f "$door" ] && [ -f "$dev" ] || { ls -l "$out"; fail "the two packages were not made"; }
[ "$(find "$out" -name '*.deb' | wc -l)" -eq 2 ] || { ls -l "$out"; fail "more than two packages"; }

field() { dpkg-deb -f "$1" "$2"; }
for pair in "$door=glimmerboards" "$dev=libgatewick-dev"; do
    deb=${pair%%=*} name=${pair#*=}
    [ "$(field "$deb" Package)" = "$name" ] || fail "$deb is package $(field "$deb" Package)"
    [ "$(field "$deb" Version)" = "$version-1" ] || fail "$name: version $(field "$deb" Version)"
    [ -n "$(field "$deb" Maintainer)" ] || fail "$name: no maintainer"
    field "$deb" Description | head -1 | grep -q . || fail "$name: no description"
done
[ "$(field "$door" Section)" = comm ] && [ "$(field "$dev" Section)" = libdevel ] ||
    fail "sections: $(field "$door" Section), $(field "$dev" Section)"
# The package names a Depends field lists, one a line.
depends_on() { field "$1" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | grep -qxF "$2"; }
for lib in libc6 libstdc++6 libtelnet2 libansilove1 libgd3; do
    depends_on "$door" "$lib" || fail "glimmerboards does not depend on $lib: $(field "$door" Depends)"
done
depends_on "$dev" libtelnet-dev || fail "libgatewick-dev does not depend on libtelnet-dev"

# What each holds, and that neither holds the other's.
dpkg-deb -c "$door" | awk '{ print $6 }' >"$out/door.list"
dpkg-deb -c "$dev" | awk '{ print $6 }' >"$out/dev.list"
has() { grep -qxF "$2" "$out/$1.list" || fail "$1 package lacks $2"; }
for f in ./usr/bin/glimmerboards ./usr/bin/glimmer_gallery ./usr/share/man/man1/glimmerboards.1.gz \
         ./usr/share/man/man1/glimmer_gallery.1.gz ./usr/share/glimmerboards/demo/GLIMMER.CFG \
         ./usr/share/glimmerboards/demo/remote/run-listener.sh ./usr/share/doc/glimmerboards/copyright \
         ./usr/share/doc/glimmerboards/changelog.Debian.gz; do
    has door "$f"
done
for f in ./usr/include/gatewick/door.h ./usr/include/gatewick/version.h ./usr/lib/libgatewick.a \
         ./usr/lib/cmake/Gatewick/GatewickConfig.cmake ./usr/lib/pkgconfig/gatewick.pc \
         ./usr/share/man/man3/gatewick.3.gz ./usr/share/doc/libgatewick-dev/writing-a-door.md \
         ./usr/share/doc/libgatewick-dev/examples/hello_door/hello_door.cpp \
         ./usr/share/doc/libgatewick-dev/examples/wall_door/wall_door.cpp \
         ./usr/share/doc/libgatewick-dev/copyright ./usr/share/doc/libgatewick-dev/changelog.Debian.gz; do
    has dev "$f"
done
! grep -Eq '^\./usr/(include|lib)/' "$out/door.list" || fail "the door's package holds the kit's files"
! grep -Eq '^\./usr/bin/' "$out/dev.list" || fail "the kit's package holds programs"
! grep -Eq '\.[1-9]$' "$out/door.list" "$out/dev.list" || fail "a manual page is not compressed"

# Unpacked into a scratch root, the door runs from there and its manual page reads.
root=$out/root
dpkg-deb -x "$door" "$root"
dpkg-deb -x "$dev" "$root"
[ "$("$root/usr/bin/glimmerboards" --version)" = "ANSI Glimmerboards Version $version" ] ||
    fail "glimmerboards --version from the scratch root: $("$root/usr/bin/glimmerboards" --version)"
"$root/usr/bin/glimmer_gallery" --help | grep -q glimmer_gallery || fail "glimmer_gallery --help"
MANWIDTH=80 man -l "$root/usr/share/man/man3/gatewick.3.gz" 2>/dev/null | grep -q 'gatewick - a kit' ||
    fail "gatewick(3) does not read from the package"

# The kit as packaged is whole: its examples build against it by both routes.
for route in cmake pkg-config; do
    "$here/example_outside.sh" "$route" "$root/usr" "$out/hello-$route"
    "$here/example_outside.sh" "$route" "$root/usr" "$out/wall-$route" wall_door
done
echo "made, listed and used: ${door##*/}, ${dev##*/}"
