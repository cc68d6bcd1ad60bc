#!/usr/bin/env bash
# An example door built as an outside project against an installed kit, from the copy
# installed with the kit, the way a door author builds it:
#   example_outside.sh cmake|pkg-config PREFIX OUT [EXAMPLE]
# cmake: find_package(Gatewick) with CMAKE_PREFIX_PATH=PREFIX; pkg-config: its Makefile
# with PKG_CONFIG_PATH=PREFIX/LIBDIR/pkgconfig. EXAMPLE (hello_door unless given) is left
# as OUT/EXAMPLE.
set -euo pipefail
route=$1 prefix=$(realpath "$2") out=$3 name=${4:-hello_door}
fail() { echo "FAIL: $*" >&2; exit 1; }
# What each example says to --version.
case $name in
hello_door) says="Hello Door Version 1.0" ;;
wall_door) says="The Wall Version 1.0" ;;
*) fail "no such example: $name" ;;
esac
example=$prefix/share/doc/libgatewick-dev/examples/$name
[ -f "$example/$name.cpp" ] || fail "no $name installed under $prefix"
pc_file=$(find "$prefix" -path '*/pkgconfig/gatewick.pc' | head -1)
config=$(find "$prefix" -path '*/cmake/Gatewick/GatewickConfig.cmake' | head -1)
[ -n "$pc_file" ] && [ -n "$config" ] || fail "no gatewick.pc or GatewickConfig.cmake under $prefix"
rm -rf "$out"
mkdir -p "$out"

case $route in
cmake)
    cmake -S "$example" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >"$out/configure.log" 2>&1 ||
        { cat "$out/configure.log"; fail "configure"; }
    cmake --build "$out" -j 2 >"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "build"; }
    # The kit was the one under the prefix, not another one the search came across.
    found=$(sed -n 's/^Gatewick_DIR:[A-Z]*=//p' "$out/CMakeCache.txt")
    [ "$(realpath "$found")" = "$(dirname "$config")" ] || fail "found the kit at $found"
    ;;
pkg-config)
    export PKG_CONFIG_PATH
    PKG_CONFIG_PATH=$(dirname "$pc_file")
    # The .pc file finds its prefix from where it lies.
    [ "$(realpath "$(pkg-config --variable=prefix gatewick)")" = "$prefix" ] ||
        fail "gatewick.pc's prefix is $(pkg-config --variable=prefix gatewick)"
    make -C "$out" -f "$example/Makefile" CXXFLAGS="-O2 -g -Wall -Wextra -Werror" \
        >"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "make"; }
    ;;
*)
    fail "no such route: $route"
    ;;
esac

[ -x "$out/$name" ] || fail "no $name built"
version=$("$out/$name" --version)
[ "$version" = "$says" ] || fail "$name --version: $version"
echo "built $out/$name by $route against $prefix"
