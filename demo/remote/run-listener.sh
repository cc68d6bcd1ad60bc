#!/bin/sh
# The remote demonstration: starts the door on a fresh copy of demo/, waiting for one
# telnet caller on a loopback port. From a second terminal: telnet 127.0.0.1 PORT
#
#   demo/remote/run-listener.sh [PORT] [GLIMMERBOARDS-BINARY]
#
# PORT defaults to 2323. The binary defaults to $GLIMMERBOARDS, else the first
# glimmerboards found in the source tree's build directories, else the installed one
# beside an installed demo, else the one on PATH.
# The sysop's view is drawn on this terminal (GATEWICK_CONSOLE=none to switch it off);
# while the door waits for its caller, F8 or Ctrl-C there ends it.
# The temporary door directory is removed when the door ends (also on Ctrl-C).
set -eu

demo=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-2323}
bin=${2:-${GLIMMERBOARDS:-}}
if [ -z "$bin" ]; then
    for candidate in "$demo"/../build/glimmerboards "$demo"/../build-*/glimmerboards \
                     "$demo"/../../../bin/glimmerboards; do
        if [ -x "$candidate" ]; then bin=$candidate; break; fi
    done
fi
[ -n "$bin" ] || bin=$(command -v glimmerboards || true)
if [ -z "$bin" ] || [ ! -x "$bin" ]; then
    echo "glimmerboards not found: build it first or pass its path" >&2
    exit 1
fi
# The door runs in the temporary directory: a relative path must still find it.
case $bin in
    */*) bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin") ;;
esac
case $port in
    ''|*[!0-9]*) echo "PORT must be a number" >&2; exit 1 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/glimmer-remote.XXXXXX")
trap 'cd / && rm -rf -- "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
for f in "$demo"/*; do
    [ -f "$f" ] && cp "$f" "$work"/
done

# A 52-line DOOR.SYS for a caller on COM1 with ANSI graphics and 60 minutes left,
# and the door's configuration naming it.
crlf() { printf '%s\r\n' "$@"; }
crlf COM1: 38400 8 1 38400 Y N N N "JOHN DOE" "ANYTOWN, USA" 555-0100 555-0101 \
     PASSWORD 50 3 12/20/26 3600 60 GR 25 N 1 1 12/31/99 1 Z 0 0 0 1000 01/01/70 \
     "$work/" "$work/" "DEMO SYSOP" JOHNNY 00:00 Y N Y 7 0 12/20/26 12:00 00:00 \
     0 0 0 0 "demonstration caller" 0 0 > "$work/DOOR.SYS"
crlf DOOR.SYS "Glimmer Demo BBS" Demo Sysop > "$work/REMOTE.CFG"

echo "Door directory: $work"
echo "Waiting for one caller: telnet 127.0.0.1 $port"
cd "$work"
status=0
GATEWICK_COM1="listen:127.0.0.1:$port" "$bin" REMOTE.CFG || status=$?
echo "The door returned ($status). DOOR.SYS now gives $(sed -n '19p' DOOR.SYS | tr -d '\r') minutes left."
echo "Removing $work"
