#!/bin/sh
# demo.sh -- builds the Windows module and runs it under Wine, printing its exit code.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$(nproc 2>/dev/null || echo 2)" --target velkor-sfx
set +e
tools/wine-run build/win64/velkor-sfx.exe -s
code=$?
set -e
echo "velkor-sfx.exe ended with exit code $code"
