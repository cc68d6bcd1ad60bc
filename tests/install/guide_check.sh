#!/usr/bin/env bash
# The door author's guide against the kit: its C++ blocks, in order, make one program
# that must compile without a warning and link with the kit, and run (the guide's first
# door answers --version and --help in its own name). A block that defines a function
# the example door also defines must be the example's code to the letter.
#   guide_check.sh GUIDE EXAMPLE_SOURCE WORKDIR pkg-config PREFIX
#   guide_check.sh GUIDE EXAMPLE_SOURCE WORKDIR flags "CXXFLAGS" "LIBS"
set -euo pipefail
guide=$1 example=$2 work=$3 mode=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
case $mode in
pkg-config)
    export PKG_CONFIG_PATH
    PKG_CONFIG_PATH=$(dirname "$(find "$5" -path '*/pkgconfig/gatewick.pc' | head -1)")
    cflags=$(pkg-config --cflags gatewick) libs=$(pkg-config --libs gatewick)
    ;;
flags) cflags=$5 libs=$6 ;;
*) fail "no such mode: $mode" ;;
esac
rm -rf "$work"
mkdir -p "$work"

# One file per block: block01.cpp, block02.cpp, ...
awk -v dir="$work" '
    /^```cpp[ \t]*$/ { n++; file = sprintf("%s/block%02d.cpp", dir, n); inside = 1; next }
    /^```/ && inside { inside = 0; close(file); next }
    inside { print > file }
' "$guide"
blocks=("$work"/block*.cpp)
[ -e "${blocks[0]}" ] || fail "no C++ blocks in $guide"
[ ${#blocks[@]} -ge 10 ] || fail "only ${#blocks[@]} C++ blocks in $guide"

# The example's functions, as the guide quotes them.
quoted=0
for b in "${blocks[@]}"; do
    name=$(sed -n -E 's/^[A-Za-z_][A-Za-z0-9_:<>&* ]* ([a-z_][a-z0-9_]*)\(.*\) *\{$/\1/p' "$b" | head -1)
    [ -n "$name" ] || continue
    grep -Eq "^[A-Za-z_][A-Za-z0-9_:<>&* ]* $name\(" "$example" || continue
    perl -0777 -e 'open my $b, "<", $ARGV[0] or die; open my $e, "<", $ARGV[1] or die;
                   my ($bt, $et) = (scalar <$b>, scalar <$e>); exit(index($et, $bt) < 0)' "$b" "$example" ||
        fail "the guide's $name ($(basename "$b")) is not the example's: the two have drifted apart"
    quoted=$((quoted + 1))
done
[ $quoted -ge 3 ] || fail "only $quoted of the example's functions are quoted in the guide"

cat "${blocks[@]}" >"$work/guide.cpp"
# shellcheck disable=SC2086  # the flags are words
${CXX:-c++} -std=c++20 -Wall -Wextra -Werror $cflags -o "$work/guide" "$work/guide.cpp" $libs ||
    fail "the guide's code does not build against the kit"
[ "$("$work/guide" --version)" = "Greeting Door Version 1.0" ] || fail "guide --version: $("$work/guide" --version)"
"$work/guide" --help | grep '^Usage: greet CONFIG' >/dev/null || fail "guide --help does not name greet"
echo "${#blocks[@]} blocks of the guide ($quoted quoted from the example) built and ran"
