#!/usr/bin/env bash
# Runs a command with an X display of its own: with-x-display.sh COMMAND [ARG...]
# Starts Xvfb (1024x768) on a free display, runs the command with DISPLAY set, then stops Xvfb,
# whatever happened. The display keeps what a test sets on it (X resources such as Xft.dpi) when
# its last client leaves: no server reset.
set -uo pipefail

scratch=$(mktemp -d)
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display and names it on descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
    echo "with-x-display: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$scratch/display")"

status=0
"$@" || status=$?
exit $status
