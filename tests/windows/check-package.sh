#!/usr/bin/env bash
# The Windows package: scripts/package-windows writes a zip that holds exactly the text for VJs
# and the three export directories, and the DLLs inside pass the export and import checks.
#   check-package.sh BUILD_DIR ZIP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$1
zip=$2
"$here/../../scripts/package-windows" "$build_dir" "$zip" >/dev/null

listing=$(cmake -E tar tf "$zip" | sed 's:/$::' | sort)
expected=$(printf '%s\n' "Read me first.txt" "Zentaline Veilrun" "Zentaline Veilrun/Zentaline Veilrun.dll" \
    "Zentaline VeilrunSource" "Zentaline VeilrunSource/Zentaline VeilrunSource.dll" \
    "Zentaline VeilrunMix" "Zentaline VeilrunMix/Zentaline VeilrunMix.dll" | sort)
if [ "$listing" != "$expected" ]; then
    echo "FAIL: $zip holds:"
    echo "$listing"
    exit 1
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip")
grep -q "ZENTA Veilrun" "$unpacked/Read me first.txt" || { echo "FAIL: the text names no plug-in"; exit 1; }
"$here/check-pe-tables.sh" plugin "$unpacked/Zentaline Veilrun/Zentaline Veilrun.dll" \
    "$unpacked/Zentaline VeilrunSource/Zentaline VeilrunSource.dll" "$unpacked/Zentaline VeilrunMix/Zentaline VeilrunMix.dll"
