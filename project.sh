#!/usr/bin/env bash
# ANSI Glimmerboards: set-up, build, run and test on a Debian machine (as root or with sudo).
#   ./project.sh run    build the door and start it in LOCAL mode on a fresh copy of demo/
#                       (removed again when the door ends)
#   ./project.sh test   build everything (normal and sanitizer builds) and run every test
# Each command has its own build directories and gives its options every time, so one
# never leaves the other a build without tests: run uses build-run/, test build/ and
# build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

packages=(cmake g++ clang pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
          libvterm-dev libtelnet-dev libclang-rt-14-dev inetutils-telnet
          libansilove-dev libgd-dev groff-base man-db faketime dpkg-dev file lintian
          chromium tidy nlohmann-json3-dev
          glusterfs-server glusterfs-client fuse3 iproute2 util-linux)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if ! command -v apt-get >/dev/null; then
        echo "Please install: ${missing[*]}" >&2; exit 1
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {  # build DIR [cmake options...]
    local dir=$1; shift
    cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
run)
    install_missing
    build "$top/build-run" -DGATEWICK_SANITIZE=OFF -DGATEWICK_TESTS=OFF -DGATEWICK_BENCH=OFF
    run_dir=$(mktemp -d /tmp/glimmerboards-demo.XXXXXX)
    # The trial directory goes when the door ends, also on Ctrl-C or a hang-up.
    trap 'cd / && rm -rf -- "$run_dir"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    cp -r "$top/demo/." "$run_dir/"
    echo "Door directory: $run_dir (removed when the door ends)"
    cd "$run_dir"
    "$top/build-run/glimmerboards" LOCAL
    ;;
test)
    install_missing
    build "$top/build" -DGATEWICK_SANITIZE=OFF -DGATEWICK_TESTS=ON -DGATEWICK_BENCH=ON
    (cd "$top/build" && ctest --output-on-failure --no-tests=error -j "$jobs")
    build "$top/build-sanitize" -DGATEWICK_SANITIZE=ON -DGATEWICK_TESTS=ON -DGATEWICK_BENCH=OFF
    (cd "$top/build-sanitize" && ctest --output-on-failure --no-tests=error -j "$jobs")
    if [ -x "$top/fuzz/run.sh" ]; then "$top/fuzz/run.sh"; fi
    ;;
*)
    echo "usage: $0 run|test" >&2; exit 2
    ;;
esac
