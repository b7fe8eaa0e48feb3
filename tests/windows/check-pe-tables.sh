#!/usr/bin/env bash
# The export and import tables of Windows binaries, read with MinGW's objdump:
#   check-pe-tables.sh plugin FILE.dll...   exports exactly plugMain and SetLogCallback
#   check-pe-tables.sh program FILE.exe...  exports nothing
# and either way imports only DLLs that every Windows installation has: the C++ runtime,
# libgcc and winpthread must be linked in, never imported.
set -uo pipefail
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
kind=$1
shift
system_dlls=" kernel32.dll user32.dll gdi32.dll opengl32.dll msvcrt.dll advapi32.dll shell32.dll ole32.dll "

status=0
fail() { echo "FAIL: $1: $2"; status=1; }
for file in "$@"; do
    if ! dump=$("$objdump" -p "$file" 2>&1); then
        fail "$file" "objdump cannot read it: $dump"
        continue
    fi
    # Named exports: the rows of the [Ordinal/Name Pointer] table.
    exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p' |
              sort | tr '\n' ' ')
    expected=""
    [ "$kind" = plugin ] && expected="SetLogCallback plugMain "
    if [ "$exports" != "$expected" ]; then
        shown=$(tr ' ' '\n' <<<"$exports" | head -n 6 | tr '\n' ' ')
        fail "$file" "exports $(wc -w <<<"$exports") names ($shown...), not \"$expected\""
    fi

    imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
    [ -n "$imports" ] || fail "$file" "no import table found"
    for dll in $imports; do
        case "$system_dlls" in
        *" $dll "*) ;;
        *) fail "$file" "imports $dll, which is not a Windows system DLL" ;;
        esac
    done
    [ $status -eq 0 ] && echo "ok: $file exports [${exports% }], imports [$(echo $imports)]"
done
exit $status
