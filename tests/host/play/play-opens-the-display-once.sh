#!/usr/bin/env bash
# play-opens-the-display-once.sh HOST PLUGIN: play connects to the X display once. An X server that
# resets when its last client leaves (Xvfb and Xorg by default) drops a connection made during the
# reset: a second connection made right after the first one closed fails now and then with "Failed
# to open display". Xvfb's audit trail names the process of each connection.
set -uo pipefail
host=$1 plugin=$2
scratch=$(mktemp -d)
xvfb="" play=""
cleanup() {
    [ -n "$play" ] && kill "$play" 2>/dev/null && wait "$play" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -audit 2 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"
"$host" play --plugin "$plugin" --size 160x90 >"$scratch/out" 2>"$scratch/err" &
play=$!
pid=$play
# The window up: every connection play makes for it has been made.
timeout 120 xdotool search --sync --onlyvisible --name 'veilrun-host play' >/dev/null
kill -TERM "$play"
wait "$play"
status=$?
play=""
connections=$(grep -c "connected from .* pid=$pid )" "$scratch/xvfb.log")
if [ "$status" -ne 0 ] || [ -s "$scratch/err" ] || [ "$connections" -ne 1 ]; then
    echo "play: exit $status, $connections connections to the display (1 wanted); stderr:"
    cat "$scratch/err"
    exit 1
fi
echo "play connected to the display once"
