#!/usr/bin/env bash
# The host's rooms depend one way, downward. Checks every quoted include under HOST_DIR against
# what its room may use, and fails naming each include that runs upward or sideways:
#   platform  -> platform
#   core      -> core, platform
#   media     -> media, core, platform
#   control   -> control, core, platform
#   render, play, bench -> itself, media, control, core, platform (never another command)
#   host/ itself (main.cpp) -> anything
# A folder that is not in the table fails too: a new room takes its line here and in host/README.md.
#   check-rooms.sh HOST_DIR       check a tree
#   check-rooms.sh --self-test    show that an upward include is caught
set -euo pipefail

allowed() {
    case "$1" in
        platform) echo "platform" ;;
        core) echo "core platform" ;;
        media) echo "media core platform" ;;
        control) echo "control core platform" ;;
        render | play | bench) echo "$1 media control core platform" ;;
        *) return 1 ;;
    esac
}

check() {
    local host=$1 bad=0 file room target uses
    while IFS= read -r file; do
        local rel=${file#"$host"/}
        [[ $rel == */* ]] || continue  # host/main.cpp: the top may use every room
        room=${rel%%/*}
        if ! uses=$(allowed "$room"); then
            echo "$rel: folder host/$room is not a room of the table in check-rooms.sh" >&2
            bad=1
            continue
        fi
        while IFS= read -r target; do
            local to
            case "$target" in
                host/*/*) to=${target#host/}; to=${to%%/*} ;;
                host/*) to=top ;;
                platform/*) to=platform ;;
                *) continue ;;  # a header beside the file, or outside the host
            esac
            if [[ " $uses " != *" $to "* ]]; then
                echo "$rel includes \"$target\": host/$room may use ${uses// /, } only" >&2
                bad=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done < <(find "$host" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
    return $bad
}

if [ "${1:-}" = "--self-test" ]; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    mkdir -p "$tmp/host/core" "$tmp/host/play" "$tmp/host/render"
    echo '#include "host/core/Plugin.h"' > "$tmp/host/play/Panel.cpp"
    echo '#include "platform/Window.h"' > "$tmp/host/core/Plugin.cpp"
    check "$tmp/host" 2>/dev/null || { echo "self-test: a downward include was refused" >&2; exit 1; }
    for upward in '#include "host/play/Panel.h"' '#include "host/Commands.h"'; do
        echo "$upward" > "$tmp/host/core/Bad.cpp"
        if check "$tmp/host" 2>/dev/null; then echo "self-test: host/core: $upward passed" >&2; exit 1; fi
    done
    rm "$tmp/host/core/Bad.cpp"
    echo '#include "host/play/Panel.h"' > "$tmp/host/render/Render.cpp"
    if check "$tmp/host" 2>/dev/null; then echo "self-test: render using play passed" >&2; exit 1; fi
    echo "check-rooms: self-test passed"
    exit 0
fi

[ $# -eq 1 ] || { echo "usage: check-rooms.sh HOST_DIR | --self-test" >&2; exit 2; }
check "$1"
echo "check-rooms: every include in $1 runs downward"
