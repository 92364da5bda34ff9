#!/bin/sh
# demo.sh -- builds the Windows module, makes a demo installer of examples/demo the way users
# make one (the module, then a ZIP whose comment is the installation script), installs it
# silently under Wine into a temporary folder and lists what it installed; then makes the same
# installer in German with velkor-build and installs that. With --screenshot it also opens the
# installer's start dialog on a virtual screen, accepts the licence and saves a picture of the
# dialog. What Wine itself says goes to build/win64/demo/wine.log.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$(nproc 2>/dev/null || echo 2)" --target velkor-sfx
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc 2>/dev/null || echo 2)" --target velkor-build >/dev/null

out=build/win64/demo
rm -rf "$out"
mkdir -p "$out"
(cd examples/demo/app && zip -q -r "$top/$out/app.zip" .)
zip -q -z "$out/app.zip" < examples/demo/script.txt
cat build/win64/velkor-sfx.exe "$out/app.zip" > "$out/setup.exe"
echo "demo installer: $out/setup.exe ($(wc -c < "$out/setup.exe") bytes)"

# Windows programs need a display even when they open no window.
screen=""
[ -n "${DISPLAY:-}" ] || screen="tools/xvfb-session"
log="$out/wine.log"

dest="$top/$out/installed"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
set +e
# -w: the installer waits for Setup and ends with its exit code.
$screen tools/wine-run "$out/setup.exe" -s -w "-d$(winpath "$dest")" >>"$log" 2>&1
status=$?
set -e
echo "setup.exe -s -w ended with exit code $status; installed into $dest:"
(cd "$dest" 2>/dev/null && find . -type f | sort | sed 's/^\.\//  /')
if [ -s "$dest/setup-ran.txt" ]; then
    printf "the Setup command wrote: %s\n" "$(tr -d '\r' <"$dest/setup-ran.txt")"
else
    echo "the Setup command had written nothing when the installer ended"
fi

# The same installer in German, made by velkor-build: the module, the message block of
# translations/de.txt, then the archive with the script as its comment.
build/linux/velkor-build examples/demo/app --script examples/demo/script.txt \
    --translation translations/de.txt --module build/win64/velkor-sfx.exe -o "$out/setup-de.exe"
set +e
$screen tools/wine-run "$out/setup-de.exe" -s "-d$(winpath "$top/$out/installed-de")" >>"$log" 2>&1
code_de=$?
set -e
echo "setup-de.exe -s (German texts) ended with exit code $code_de; installed $(cd "$out/installed-de" 2>/dev/null && find . -type f | wc -l) files"

# The picture is taken as the screenshots target takes it: once the window is really there,
# of that window alone, through the test driver. The licence is accepted on the way.
if [ "${1:-}" = "--screenshot" ]; then
  cmake --build --preset win64 -j "$(nproc 2>/dev/null || echo 2)" --target uidriver >/dev/null
  shot="$top/$out/start-dialog.png"
  rm -f "$shot" "$out/start-dialog.bmp"
  tools/xvfb-session -screen 1024x768x24 sh -c '
    drv() { tools/wine-run build/win64/tests/uidriver.exe "$@" </dev/null >/dev/null 2>&1; }
    # No window manager draws frames here: Wine draws them, as Windows would.
    tools/wine-run reg add "HKCU\Software\Wine\X11 Driver" /v Decorated /d N /f </dev/null >/dev/null 2>&1
    tools/wine-run "$1" "-d$2" </dev/null >/dev/null 2>&1 &
    drv wait "Velkor Demo license" 60000 && drv click "Velkor Demo license" 1
    drv wait "Velkor Demo Setup" 60000 && sleep 1 && drv shot "Velkor Demo Setup" "$3"
    drv click "Velkor Demo Setup" 2
    wait' sh "$out/setup.exe" "$(winpath "$top/$out/interactive")" "$out/start-dialog.bmp" || true
  if [ -f "$out/start-dialog.bmp" ] && convert "$out/start-dialog.bmp" "$shot"; then
    echo "start dialog: $shot"
  else
    echo "no picture of the start dialog was taken"
  fi
fi
exit "$status"
