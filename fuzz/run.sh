#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a bounded time.
#   fuzz/run.sh [seconds per target]   (default 20; FUZZ_SECONDS overrides too)
# Exits non-zero when a target crashes, trips a sanitizer or breaks an invariant.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
seconds=${1:-${FUZZ_SECONDS:-20}}
build="$top/build-fuzz"
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGATEWICK_FUZZ=ON -DGATEWICK_TESTS=OFF -DGATEWICK_BENCH=OFF >/dev/null
targets=()
for src in "$top"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$src" .cpp)")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Seeds: one drop file of each format as a BBS writes it, so the fuzzer starts from the
# real layouts.
lines() { local IFS=$'\n'; printf '%s\r\n' "$@"; }
seed() {  # target name bytes...
    mkdir -p "$build/corpus/$1"
    printf '%s' "$3" >"$build/corpus/$1/$2"
}
door_sys=$(lines COM1: 2400 8 1 19200 Y N N Y "JOHN SMITH" SPRINGFIELD 555-1234 555-5678 PW 10 5 \
    12/21/26 2700 45 GR 24 N 1 1 12/31/99 42 Z 3 7 100 9999 01/01/70 'C:\BBS' 'C:\GEN' SYSOP \
    JOHNNY 02:00 Y Y N 7 0 12/20/26 14:30 19:00 10 2 500 800 COMMENT 3 12)
seed door_sys_fuzz full "$door_sys"
seed door_sys_fuzz lf "${door_sys//$'\r'/}"
seed dorinfo_def_fuzz full "$(lines 'GLIMMER BBS' JANE SYSOP COM2 '2400 BAUD,N,8,1' 0 JOHN SMITH \
    SPRINGFIELD 1 10 35)"
seed callinfo_bbs_fuzz full "$(lines 'JOHN SMITH' 0 SPRINGFIELD 20 60 COLOR PW 12 5 X 14:30 1 3 \
    1000 200 123456 555-1234 '12/21/96 14:30' N Z 12/20/96 17 24 K 4 9 K REMOTE COM1 01/01/70 \
    19200 K 'V.42 MNP5' K 2 K)"
seed sfdoors_dat_fuzz full "$(lines 42 'JOHN SMITH' PW JOHN 2400 1 50 123456 'C:\GT' TRUE 30 4 9 \
    60 33300 10 K K K K TRUE K K 2 777 3 1000 100 500 800 555-1234 SPRINGFIELD)"
seed tribbs_sys_fuzz full "$(lines 42 'JOHN SMITH' ' pw ' 25 N Y 40 555-1234 SPRINGFIELD 01/01/70 \
    2 1 19200 38400 K Y 'TRI BBS' 'JANE SYSOP')"
seed gtuser_bbs_fuzz full "A JOHN SMITH X 9600,2400 ANSI 12/20/26 60 45 10:20"$'\r\n'
seed door32_sys_fuzz telnet "$(lines 2 -1 115200 'GLIMMER BBS' 7 'JOHN SMITH' JOHNNY 100 45 1 3)"
seed door32_sys_fuzz socket "$(lines 2 5 115200 'GLIMMER BBS' 7 'JOHN SMITH' JOHNNY 100 45 1 3)"
seed userinfo_dat_fuzz full $'\x80'"$door_sys$(lines 'JOHN SMITH' 9600 K K Y 13:05 K 55 K 10 11 \
    K 13 K JQS K 1700000 1800000 12/20/26)"

# A few targets at a time: the machine is shared, and the whole run stays short.
parallel=${FUZZ_PARALLEL:-4}
run_target() {
    local t=$1 corpus="$build/corpus/$1" log="$build/$1.log"
    mkdir -p "$corpus"
    if (cd "$build" && "./fuzz/$t" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 "$corpus" >"$log" 2>&1); then
        echo "fuzz: $t ok, $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs in ${seconds}s"
    else
        echo "fuzz: $t FAILED (log: $log)" >&2
        tail -n 30 "$log" >&2
        return 1
    fi
}

status=0
pids=()
for t in "${targets[@]}"; do
    run_target "$t" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$parallel" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
