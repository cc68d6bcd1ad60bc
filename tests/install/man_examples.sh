#!/usr/bin/env bash
# The code of the kit's manual pages against the kit: each section-3 page's EXAMPLES
# (its .nf blocks, roff escapes undone) is one translation unit that must compile without
# a warning with the kit's headers, so a page never shows a call the kit does not have.
#   man_examples.sh MAN_DIR WORKDIR "CXXFLAGS"
set -euo pipefail
man_dir=$1 work=$2 cflags=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

checked=0
for page in "$man_dir"/gatewick*.3; do
    name=$(basename "$page" .3)
    unit=$work/$name.cpp
    printf '#include <gatewick/door.h>\n#include <string>\n' >"$unit"
    awk '
        /^\.SH / { in_examples = ($0 == ".SH EXAMPLES"); next }
        in_examples && /^\.nf/ { code = 1; next }
        in_examples && /^\.fi/ { code = 0; next }
        code && !/^\.(RS|RE|PP)/ { print }
    ' "$page" | sed -e 's/\\e/\\/g' -e 's/\\-/-/g' -e 's/\\(dq/"/g' -e 's/\\&//g' >>"$unit"
    [ "$(wc -l <"$unit")" -gt 4 ] || fail "$name has no code in its EXAMPLES"
    # shellcheck disable=SC2086  # the flags are words
    ${CXX:-c++} -std=c++20 -Wall -Wextra -Werror -Wno-unused-function $cflags -fsyntax-only "$unit" ||
        fail "the EXAMPLES of $name do not compile against the kit"
    checked=$((checked + 1))
done
[ $checked -ge 7 ] || fail "only $checked pages checked"
echo "the EXAMPLES of $checked pages compile against the kit"
