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

# The German translation, the way an installer author uses it: the module, the message block
# that tools/make-message-block.py makes of translations/de.txt, then the archive; installed
# silently into build/win64/demo-de/installed.
demo=build/win64/demo-de
rm -rf "$demo"
mkdir -p "$demo"
printf 'Hallo aus dem Installationsprogramm.\n' >"$demo/liesmich.txt"
python3 -m zipfile -c "$demo/app.zip" "$demo/liesmich.txt"
python3 tools/make-message-block.py translations/de.txt --module build/win64/velkor-sfx.exe \
    -o "$demo/setup-de.exe"
cat "$demo/app.zip" >>"$demo/setup-de.exe"
# The module needs a display even when silent; without one a private X server stands in.
screen=""
[ -n "${DISPLAY:-}" ] || screen="xvfb-run -a"
set +e
$screen tools/wine-run "$demo/setup-de.exe" -s "-d$(printf 'Z:%s' "$top/$demo/installed" | tr / '\\')"
code=$?
set -e
echo "setup-de.exe (German) ended with exit code $code; installed: $(ls "$demo/installed" 2>/dev/null)"
