#!/bin/sh
# demo.sh -- builds the Windows module, makes a demo installer of examples/demo the way users
# make one (the module, then a ZIP whose comment is the installation script), installs it
# silently under Wine into a temporary folder and lists what it installed. With --screenshot
# it also opens the installer's start dialog on a virtual screen and saves a picture of it.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$(nproc 2>/dev/null || echo 2)" --target velkor-sfx

out=build/win64/demo
rm -rf "$out"
mkdir -p "$out"
(cd examples/demo/app && zip -q -r "$top/$out/app.zip" .)
zip -q -z "$out/app.zip" < examples/demo/script.txt
cat build/win64/velkor-sfx.exe "$out/app.zip" > "$out/setup.exe"
echo "demo installer: $out/setup.exe ($(wc -c < "$out/setup.exe") bytes)"

# Windows programs need a display even when they open no window.
screen=""
[ -n "${DISPLAY:-}" ] || screen="xvfb-run -a"

dest="$top/$out/installed"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
set +e
$screen tools/wine-run "$out/setup.exe" -s "-d$(winpath "$dest")"
code=$?
set -e
echo "setup.exe -s ended with exit code $code; installed into $dest:"
(cd "$dest" 2>/dev/null && find . -type f | sort | sed 's/^\.\//  /')
[ ! -f "$dest/setup-ran.txt" ] || printf "the Setup command wrote: %s\n" "$(cat "$dest/setup-ran.txt")"

# The same installer in German: the module, the message block that tools/make-message-block.py
# makes of translations/de.txt, then the archive.
python3 tools/make-message-block.py translations/de.txt --module build/win64/velkor-sfx.exe \
    -o "$out/setup-de.exe"
cat "$out/app.zip" >> "$out/setup-de.exe"
set +e
$screen tools/wine-run "$out/setup-de.exe" -s "-d$(winpath "$top/$out/installed-de")"
code_de=$?
set -e
echo "setup-de.exe -s (German texts) ended with exit code $code_de; installed $(cd "$out/installed-de" 2>/dev/null && find . -type f | wc -l) files"

if [ "${1:-}" = "--screenshot" ]; then
  shot="$top/$out/start-dialog.png"
  xvfb-run -a -s "-screen 0 1024x768x24" sh -c "
    tools/wine-run '$out/setup.exe' '-d$(winpath "$top/$out/interactive")' &
    sleep 8
    import -window root '$shot'
    WINEPREFIX='$top/build/wineprefix' wineserver -k" >/dev/null 2>&1 || true
  echo "start dialog: $shot"
fi
exit "$code"
