#!/usr/bin/env bash
# An example door built as an outside project against an installed kit, from the copy
# installed with the kit, the way a door author builds it:
#   example_outside.sh [--std 23] cmake|pkg-config PREFIX OUT [EXAMPLE]
# cmake: find_package(Gatewick) with CMAKE_PREFIX_PATH=PREFIX; pkg-config: its Makefile
# with PKG_CONFIG_PATH=PREFIX/LIBDIR/pkgconfig. EXAMPLE (hello_door unless given) is left
# as OUT/EXAMPLE. Without --std the door is built as the kit's minimum, C++20; with it
# the door asks for that standard its own way (CMAKE_CXX_STANDARD, -std= in CXXFLAGS),
# and the compiler must build it as that, not as the kit's C++20.
set -euo pipefail
standard=""
if [ "${1:-}" = --std ]; then standard=$2; shift 2; fi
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
# Forced into every compile: it fails the build unless the door is built as the standard
# asked for (C++20 at least; C++23 is 202100 in GCC 12, 202302 from GCC 14 and Clang 17).
case $standard in
"") floor=202002L ceiling=202002L ;;
23) floor=202100L ceiling=202302L ;;
*) fail "no such standard: $standard" ;;
esac
probe=$out/standard_probe.h
cat >"$probe" <<PROBE
static_assert(__cplusplus >= $floor && __cplusplus <= $ceiling, "the door was built with the wrong C++ standard");
PROBE

case $route in
cmake)
    std_args=()
    [ -z "$standard" ] || std_args=(-DCMAKE_CXX_STANDARD="$standard" -DCMAKE_CXX_EXTENSIONS=OFF)
    # The probe goes into the door's compiles only, after CMake has checked the compiler.
    echo "add_compile_options(-include $probe)" >"$out/probe.cmake"
    cmake -S "$example" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" -DCMAKE_PROJECT_${name}_INCLUDE="$out/probe.cmake" \
        "${std_args[@]}" >"$out/configure.log" 2>&1 || { cat "$out/configure.log"; fail "configure"; }
    cmake --build "$out" -j 2 --verbose >"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "build"; }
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
    # The door's own -std, in CXXFLAGS as make users give it; the .pc file adds none.
    ! pkg-config --cflags gatewick | grep -q -- '-std=' || fail "gatewick.pc forces $(pkg-config --cflags gatewick)"
    make -C "$out" -f "$example/Makefile" \
        CXXFLAGS="${standard:+-std=c++$standard }-O2 -g -Wall -Wextra -Werror -include $probe" \
        >"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "make"; }
    ;;
*)
    fail "no such route: $route"
    ;;
esac

[ -x "$out/$name" ] || fail "no $name built"
# The last -std of the compile is the one asked for.
last_std=$(grep -o -- '-std=[a-z+0-9]*' "$out/build.log" | tail -1)
case ${standard:-20}:$last_std in
20:-std=c++20 | 20:-std=gnu++20 | 23:-std=c++23) ;;
*) fail "the door was compiled with ${last_std:-no -std}" ;;
esac
version=$("$out/$name" --version)
[ "$version" = "$says" ] || fail "$name --version: $version"
echo "built $out/$name by $route against $prefix as C++${standard:-20}"
