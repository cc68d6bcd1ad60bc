#!/usr/bin/env bash
# The two Debian packages made by cpack from a build of the README's install commands,
# listed, unpacked into a scratch root and used from there: the door's programs run
# (built hardened), the manual pages read by every name, the example door builds against
# the kit as the package lays it out (both routes, as C++20 and as C++23).
#   debian_packages.sh BUILD OUT          packages made, checked; left in OUT
#   debian_packages.sh --lintian OUT      lintian on them (77: no lintian)
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
here=$(dirname "$(realpath "$0")")
src=$(realpath "$here/../..")

if [ "$1" = --lintian ]; then
    command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
    debs=("$2"/*.deb)
    [ ${#debs[@]} -eq 2 ] || fail "expected two packages in $2"
    # No error and no warning but those an unreleased package has: its changelog's one
    # entry is a first upload that closes no bug in Debian's tracker.
    allowed=(initial-upload-closes-no-bugs)
    report=$(lintian --fail-on none --tag-display-limit 0 --display-info "${debs[@]}" 2>&1) ||
        { printf '%s\n' "$report"; fail "lintian did not run"; }
    printf '%s\n' "$report"
    bad=$(printf '%s\n' "$report" | grep -E '^[EW]: ' | grep -vFw -f <(printf '%s\n' "${allowed[@]}") || true)
    [ -z "$bad" ] || { printf '%s\n' "$bad"; fail "lintian: errors or warnings above"; }
    echo "lintian: no errors, no warnings but ${allowed[*]} in ${debs[*]##*/}"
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
    [ -n "$(field "$deb" Description)" ] || fail "$name: no description"
done
[ "$(field "$door" Section)" = comm ] && [ "$(field "$dev" Section)" = libdevel ] ||
    fail "sections: $(field "$door" Section), $(field "$dev" Section)"
# The package names a Depends field lists, one a line.
# (grep reads to the end: one that left at its first match could leave the writer a
# broken pipe, which pipefail takes for a failure.)
depends_on() { field "$1" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//' | grep -xF "$2" >/dev/null; }
for lib in libc6 libstdc++6 libtelnet2 libansilove1 libgd3; do
    depends_on "$door" "$lib" || fail "glimmerboards does not depend on $lib: $(field "$door" Depends)"
done
# The kit's static library links libtelnet and libutil (the C library's), and its CMake
# package finds libtelnet with pkg-config.
for pkg in libtelnet-dev libc6-dev pkg-config; do
    depends_on "$dev" "$pkg" || fail "libgatewick-dev does not depend on $pkg: $(field "$dev" Depends)"
done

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
# The library, its CMake package and gatewick.pc in the multiarch directory, as Debian's own.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in ./usr/include/gatewick/door.h ./usr/include/gatewick/version.h \
         ./usr/lib/$multiarch/libgatewick.a ./usr/lib/$multiarch/cmake/Gatewick/GatewickConfig.cmake \
         ./usr/lib/$multiarch/pkgconfig/gatewick.pc ./usr/share/man/man3/gatewick.3.gz \
         ./usr/share/man/man5/gatewick-dropfiles.5.gz ./usr/share/doc/libgatewick-dev/writing-a-door.md \
         ./usr/share/doc/libgatewick-dev/examples/hello_door/hello_door.cpp \
         ./usr/share/doc/libgatewick-dev/examples/hello_door/DOOR.SYS \
         ./usr/share/doc/libgatewick-dev/examples/wall_door/wall_door.cpp \
         ./usr/share/doc/libgatewick-dev/copyright ./usr/share/doc/libgatewick-dev/changelog.Debian.gz; do
    has dev "$f"
done
for p in "$src"/man/gatewick*.[1-9]; do
    page=$(basename "$p")
    has dev "./usr/share/man/man${page##*.}/$page.gz"
done
! grep -Eq '^\./usr/lib/[^/]+$' "$out/dev.list" || fail "the kit's package has files outside the multiarch directory"
# No page or link of the kit's takes the name of another package's page (dpkg would refuse
# to install both, and man log is the C library's): a call whose name is taken is named
# gw::NAME on its page.
mapfile -t kit_pages < <(grep -E '^\./usr/share/man/man[1-9]/.+\.gz$' "$out/dev.list" | sed 's/^\.//')
taken=$(dpkg -S "${kit_pages[@]}" 2>/dev/null | grep -v '^libgatewick-dev:' || true)
[ -z "$taken" ] || fail "manual pages of other packages have these names: $taken"
! grep -Eq '^\./usr/(include|lib)/' "$out/door.list" || fail "the door's package holds the kit's files"
! grep -Eq '^\./usr/bin/' "$out/dev.list" || fail "the kit's package holds programs"
! grep -Eq '\.[1-9]$' "$out/door.list" "$out/dev.list" || fail "a manual page is not compressed"

# Both under the project's one licence, in Debian's machine-readable form, with the
# licence text of LICENSE.
licence_text() {  # the permission notice and disclaimer, one paragraph a line
    sed -n '/^ *Permission is hereby granted/,$p' "$1" | sed 's/^ *//; s/^\.$//' |
        awk 'BEGIN { RS = ""; ORS = "\n" } { gsub(/\n/, " "); print }'
}
for pair in "$door=glimmerboards" "$dev=libgatewick-dev"; do
    deb=${pair%%=*} name=${pair#*=}
    copyright=$out/$name.copyright
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/copyright" >"$copyright"
    head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$name: copyright is not in the machine-readable format"
    grep -qx 'Files: \*' "$copyright" && grep -qx 'License: Expat' "$copyright" &&
        grep -q '^Copyright: .*The ANSI Glimmerboards developers' "$copyright" ||
        fail "$name: copyright does not give every file under the MIT (Expat) licence"
    [ "$(licence_text "$copyright")" = "$(licence_text "$src/LICENSE")" ] ||
        fail "$name: the licence text differs from LICENSE"
done

# Unpacked into a scratch root, the door runs from there and the manual pages read.
root=$out/root
dpkg-deb -x "$door" "$root"
dpkg-deb -x "$dev" "$root"
[ "$("$root/usr/bin/glimmerboards" --version)" = "ANSI Glimmerboards Version $version" ] ||
    fail "glimmerboards --version from the scratch root: $("$root/usr/bin/glimmerboards" --version)"
"$root/usr/bin/glimmer_gallery" --help | grep glimmer_gallery >/dev/null || fail "glimmer_gallery --help"

# Built as Debian builds its packages: fortified, stack protector, full RELRO, PIE.
for program in "$root"/usr/bin/*; do
    p=${program##*/}
    headers=$(readelf -lW -dW -hW "$program") symbols=$(nm -D "$program")
    grep -q GNU_RELRO <<<"$headers" || fail "$p: no RELRO"
    grep -Eq 'FLAGS.*(BIND_NOW|NOW)' <<<"$headers" || fail "$p: not linked with -z now"
    grep -q 'DYN (Position-Independent' <<<"$headers" || fail "$p: not PIE"
    grep -q ' U __stack_chk_fail' <<<"$symbols" || fail "$p: no stack protector"
    grep -Eq ' U __[a-z]+_chk@' <<<"$symbols" || fail "$p: not fortified"
done

# Every page reads, under each of its names: man NAME finds its group's page.
export MANPATH=$root/usr/share/man MANWIDTH=80
page_text() { man "$@" 2>/dev/null || echo "(man $* failed)"; }
grep -q 'gatewick - a kit' <<<"$(page_text 3 gatewick)" || fail "man gatewick does not read from the package"
grep -q '^   DOOR.SYS' <<<"$(page_text 5 gatewick-dropfiles)" ||
    fail "man 5 gatewick-dropfiles does not read from the package"
grep -q '^GATEWICK-INPUT(3)' <<<"$(page_text get_input)" || fail "man get_input does not find gatewick-input(3)"
names=0
for page in "$root"/usr/share/man/man[35]/gatewick*.gz; do
    section=${page%.gz} section=${section##*.}
    title=$(basename "$page" ".$section.gz" | tr '[:lower:]' '[:upper:]')
    for name in $(zcat "$page" | sed -n '/^\.SH NAME/{n;s/ \\- .*//;s/\\//g;s/,//g;p;q}'); do
        grep -q "^$title($section)" <<<"$(page_text "$section" "$name" | head -1)" ||
            fail "man $section $name does not show $title($section)"
        names=$((names + 1))
    done
done
unset MANPATH MANWIDTH

# Nothing the kit's package installs sends its reader to a file it does not install:
# the pages it names are its own or those of packages it depends on or suggests, the
# paths it names are in it, and nothing names the source tree; the guide and the pages
# name neither the door's package nor its program (the headers take it as an example).
docs=("$root/usr/share/doc/libgatewick-dev/writing-a-door.md" "$root"/usr/share/man/man[35]/gatewick*.gz)
others=("$root"/usr/include/gatewick/*.h "$root"/usr/share/doc/libgatewick-dev/examples/*/*
        "$root"/usr/lib/"$multiarch"/cmake/Gatewick/*.cmake "$root"/usr/lib/"$multiarch"/pkgconfig/*.pc)
text_of() { case $1 in *.gz) zcat "$1" ;; *) cat "$1" ;; esac; }
for d in "${docs[@]}" "${others[@]}"; do
    # In code, a name and a digit in brackets is as often a call: only the kit's pages.
    refs='(\.BR |\\fB)?(gw::)?[a-z_][a-z0-9_\\-]*( |\\fR)?\(([1-9])\)'
    case " ${docs[*]} " in *" $d "*) ;; *) refs='gatewick[a-z-]*\([1-9]\)' ;; esac
    for ref in $(text_of "$d" | grep -oE "$refs" | sed -E 's/^\.BR //; s/\\f[BR]//g; s/\\-/-/g; s/ //g'); do
        name=${ref%(*} section=${ref#*(} section=${section%)}
        case $ref in pkg-config\(1\) | cmake\(1\) | exit\(3\)) continue ;; esac
        grep -qxF "./usr/share/man/man$section/$name.$section.gz" "$out/dev.list" ||
            fail "${d##*/} names $ref, which libgatewick-dev does not install"
    done
    for path in $(text_of "$d" | sed 's/\\-/-/g; s/\\f[BIR]//g' | grep -oE '/usr/share/doc/libgatewick-dev/[A-Za-z0-9_./-]*[A-Za-z0-9_/]'); do
        grep -qE "^\.${path%/}/?\$" "$out/dev.list" || fail "${d##*/} names $path, which libgatewick-dev does not install"
    done
    forbidden='README|tests/|\bdemo\b'
    case " ${docs[*]} " in *" $d "*) forbidden="glimmerboards|$forbidden" ;; esac
    if text_of "$d" | grep -nE "$forbidden"; then
        fail "${d##*/} sends the reader to the door's package or the source tree"
    fi
done

# The kit as packaged is whole: its examples build against it by both routes, as the
# kit's minimum C++20, and the first as a door's C++23.
for route in cmake pkg-config; do
    "$here/example_outside.sh" "$route" "$root/usr" "$out/hello-$route"
    "$here/example_outside.sh" --std 23 "$route" "$root/usr" "$out/hello-$route-cxx23"
    "$here/example_outside.sh" "$route" "$root/usr" "$out/wall-$route" wall_door
done
echo "$names manual page names read"
echo "made, listed and used: ${door##*/}, ${dev##*/}"
