#!/bin/sh
# Each plug-in library exports exactly plugMain and SetLogCallback.
status=0
for lib in "$@"; do
  exports=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')
  if [ "$exports" != "SetLogCallback plugMain " ]; then
    echo "FAIL: $lib exports: $exports"
    status=1
  else
    echo "ok: $lib exports exactly plugMain and SetLogCallback"
  fi
done
exit $status
