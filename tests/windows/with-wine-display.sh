#!/usr/bin/env bash
# Runs a command with a wine prefix of its own and an X display of its own:
#   with-wine-display.sh PREFIX COMMAND [ARG...]
# The display is Xvfb, from with-x-display.sh. Here the prefix is prepared on first use (no Mono or
# Gecko installers, which would wait for a click on a screen nobody sees), the command runs with
# WINEPREFIX and WINEDEBUG=-all set, and wine's server is stopped again, whatever happened.
set -uo pipefail
# with-x-display.sh starts Xvfb and calls this script again, marked, with DISPLAY set.
if [ "${1:-}" != "--on-display" ]; then
    exec "$(dirname "$0")/../support/with-x-display.sh" "$0" --on-display "$@"
fi
shift
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

scratch=$(mktemp -d)
cleanup() {
    wineserver -k >/dev/null 2>&1
    rm -rf "$scratch"
}
trap cleanup EXIT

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
