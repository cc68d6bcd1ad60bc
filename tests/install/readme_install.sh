#!/usr/bin/env bash
# The README's install commands as a new sysop runs them, on a node where only what the
# programs need may be taken for granted: GoogleTest and Google Benchmark are hidden
# from the configure. The build goes to CHECK/build and the installation to
# CHECK/prefix, for the checks that build on them (the example, the guide, packages).
#   readme_install.sh SOURCE CHECK
set -euo pipefail
src=$1 check=$2
jobs=${GATEWICK_CHECK_JOBS:-$(nproc)}
build=$check/build prefix=$check/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

# The README's two command lines under "Installing a node", word by word, with the
# build directory and the prefix moved to the scratch place.
readme_line() {
    awk -v pat="$1" '/^## Installing a node/ { on = 1 } on && $0 ~ pat { sub(/^ +/, ""); print; exit }' \
        "$src/README.md"
}
build_line=$(readme_line '^    cmake -S ')
install_line=$(readme_line '^    (sudo )?cmake --install ')
[ -n "$build_line" ] && [ -n "$install_line" ] ||
    fail "README.md has no install commands under 'Installing a node'"
echo "README: $build_line"
echo "README: $install_line"

# Rewrites one command: the word after -B, --build or --install is the build
# directory, after --prefix the prefix; a bare -j gets the job count; sudo goes.
rewrite() {
    local -a out=()
    local prev="" w
    for w in $1; do
        case $prev in
            -B | --build | --install) w=$build ;;
            --prefix) w=$prefix ;;
        esac
        [ "$w" = sudo ] && [ ${#out[@]} -eq 0 ] && { prev=$w; continue; }
        out+=("$w")
        prev=$w
    done
    [ "$prev" = -j ] && out+=("$jobs")
    printf '%s\n' "${out[@]}"
}
configure_part=${build_line%% && *}
build_part=${build_line#* && }
[ "$configure_part" != "$build_line" ] || fail "expected 'configure && build' in: $build_line"
mapfile -t configure_cmd < <(rewrite "$configure_part")
mapfile -t build_cmd < <(rewrite "$build_part")
mapfile -t install_cmd < <(rewrite "$install_line")
configure_cmd+=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

case $check in "" | /) fail "no scratch directory" ;; esac
rm -rf "$check"
mkdir -p "$check"
cd "$src"
echo "+ ${configure_cmd[*]}"
"${configure_cmd[@]}" >"$check/configure.log" 2>&1 || { cat "$check/configure.log"; fail "configure"; }
echo "+ ${build_cmd[*]}"
"${build_cmd[@]}" >"$check/build.log" 2>&1 || { tail -50 "$check/build.log"; fail "build"; }
echo "+ ${install_cmd[*]}"
"${install_cmd[@]}" >"$check/install.log" 2>&1 || { cat "$check/install.log"; fail "install"; }

# Nothing of the tests or benchmarks was configured or built.
grep -q '^GATEWICK_TESTS:BOOL=OFF$' "$build/CMakeCache.txt" || fail "the tests were configured"
grep -q '^GATEWICK_BENCH:BOOL=OFF$' "$build/CMakeCache.txt" || fail "the benchmarks were configured"
[ ! -e "$build/tests" ] && [ ! -e "$build/bench" ] || fail "tests or benchmarks were built"

# What was installed, and nothing else: the programs, manual pages and demo, the
# kit's public headers (none of its internals), library, CMake and pkg-config files,
# the guide and the example.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
# The public headers and manual pages are those of the source tree.
headers=$(cd "$src/include" && find gatewick -name '*.h' | sed 's|^|include/|')
pages=$(cd "$src/man" && for p in *.[1-9]; do echo "share/man/man${p##*.}/$p"; done)
expected="bin/glimmer_gallery
bin/glimmerboards
$headers
include/gatewick/version.h
$pages
$libdir/cmake/Gatewick/GatewickConfig.cmake
$libdir/cmake/Gatewick/GatewickConfigVersion.cmake
$libdir/cmake/Gatewick/GatewickTargets-relwithdebinfo.cmake
$libdir/cmake/Gatewick/GatewickTargets.cmake
$libdir/libgatewick.a
$libdir/pkgconfig/gatewick.pc
share/doc/libgatewick-dev/examples/hello_door/CMakeLists.txt
share/doc/libgatewick-dev/examples/hello_door/DOOR.SYS
share/doc/libgatewick-dev/examples/hello_door/HELLO.TXT
share/doc/libgatewick-dev/examples/hello_door/Makefile
share/doc/libgatewick-dev/examples/hello_door/hello_door.cpp
share/doc/libgatewick-dev/examples/wall_door/CMakeLists.txt
share/doc/libgatewick-dev/examples/wall_door/Makefile
share/doc/libgatewick-dev/examples/wall_door/wall_door.cpp
share/doc/libgatewick-dev/writing-a-door.md"
installed=$(cd "$prefix" && find . -type f ! -path './share/glimmerboards/demo/*' | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" != "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ]; then
    diff <(printf '%s\n' "$expected" | LC_ALL=C sort) <(printf '%s\n' "$installed") || true
    fail "the installed files differ from the expected set (- expected, + installed)"
fi
# Each name on a kit page's NAME line but the page's own is a link to that page.
links=$(cd "$src/man" && for p in gatewick*.[1-9]; do
    sed -n '/^\.SH NAME/{n;s/ \\- .*//;s/\\//g;s/,//g;p;q}' "$p" | tr ' ' '\n' | sed 1d |
        while read -r name; do echo "share/man/man${p##*.}/$name.${p##*.} -> $p"; done
done | LC_ALL=C sort)
installed_links=$(cd "$prefix" && find . -type l -printf '%P -> %l\n' | LC_ALL=C sort)
if [ "$installed_links" != "$links" ]; then
    diff <(printf '%s\n' "$links") <(printf '%s\n' "$installed_links") || true
    fail "the installed manual page links differ from the pages' NAME lines (- expected, + installed)"
fi
for f in GLIMMER.CFG SETUP.DAT SYSOPMES.DOC ANSIINFO.DAT; do
    [ -f "$prefix/share/glimmerboards/demo/$f" ] || fail "demo/$f not installed"
done
[ -x "$prefix/share/glimmerboards/demo/remote/run-listener.sh" ] || fail "run-listener.sh not executable"

# The installed programs run, and each public header compiles on its own from the
# installed tree alone.
[ "$("$prefix/bin/glimmerboards" --version)" = "ANSI Glimmerboards Version $version" ] ||
    fail "glimmerboards --version: $("$prefix/bin/glimmerboards" --version)"
"$prefix/bin/glimmer_gallery" --help >/dev/null || fail "glimmer_gallery --help"
for h in "$prefix"/include/gatewick/*.h; do
    echo "#include <gatewick/$(basename "$h")>" |
        ${CXX:-c++} -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" -x c++ - ||
        fail "$(basename "$h") does not compile on its own"
done
echo "installed $(printf '%s\n' "$installed" | wc -l) files, $(printf '%s\n' "$links" | wc -l) page links (and the demo) into $prefix"
