#!/bin/sh
# The plug-ins stay under the project's own licence: no library of theirs needs aubio (GPL-3+) or
# holds Ableton Link's code (GPL-2+, header-only, so it would show as symbols of its namespace).
#   check-no-gpl.sh LIB...            each must hold neither
#   check-no-gpl.sh --finds LIB       LIB must hold one (the host does: shows the check can see it)
finds() {
  needed=$(readelf -d "$1" 2>/dev/null | grep NEEDED | grep -i aubio)
  symbols=$(nm -C "$1" 2>/dev/null; nm -D -C "$1" 2>/dev/null)
  [ -n "$needed" ] || printf '%s\n' "$symbols" | grep -q -E 'aubio_|ableton::'
}
if [ "$1" = "--finds" ]; then
  if finds "$2"; then echo "ok: $2 holds aubio or Link"; exit 0; fi
  echo "FAIL: no aubio or Link seen in $2"
  exit 1
fi
status=0
for lib in "$@"; do
  if finds "$lib"; then
    echo "FAIL: $lib needs aubio or holds Ableton Link"
    status=1
  else
    echo "ok: $lib links neither aubio nor Ableton Link"
  fi
done
exit $status
