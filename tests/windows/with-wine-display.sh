#!/usr/bin/env bash
# Runs a command with a wine prefix of its own and an X display of its own:
#   with-wine-display.sh PREFIX COMMAND [ARG...]
# Starts Xvfb on a free display, prepares the prefix on first use (no Mono or Gecko installers,
# which would wait for a click on a screen nobody sees), runs the command with WINEPREFIX,
# WINEDEBUG=-all and DISPLAY set, then stops wine's server and Xvfb, whatever happened.
set -uo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

scratch=$(mktemp -d)
xvfb=""
cleanup() {
    wineserver -k >/dev/null 2>&1
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display and names it on descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
    echo "with-wine-display: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$scratch/display")"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    if ! wineboot --init >"$scratch/wineboot.log" 2>&1; then
        echo "with-wine-display: wineboot failed:" >&2
        cat "$scratch/wineboot.log" >&2
        exit 1
    fi
fi
# One server for all the command's wine processes, stopped by cleanup.
wineserver -p >/dev/null 2>&1

status=0
"$@" || status=$?
exit $status
