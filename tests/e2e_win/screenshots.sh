#!/bin/sh
# screenshots.sh OUTPUT_FOLDER -- pictures of the start dialog, the licence dialog, a long
# licence, the Close mode after an error (also of a silent run), the switches box of -?, and the
# screen while a silent install runs, as PNG files for a person to look at.
. "$(dirname "$0")/lib.sh"

shots=$1
mkdir -p "$shots"
make_app "$WORK/app"

# shot SELECTOR NAME: the window as NAME.png.
shot() {
    if drv_ok shot "$1" "$WORK/$2.bmp" && convert "$WORK/$2.bmp" "$shots/$2.png"; then
        echo "saved $shots/$2.png"
    else
        fail "no picture $2"
    fi
}

make_setup "$WORK/start.exe" "" "$WORK/app"
start_setup "$WORK/start.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    shot "$START_DIALOG" start-dialog
    x_click "$START_DIALOG" 2
fi
finish_setup

make_setup "$WORK/licence.exe" 'License=License
{
<b>License terms</b> of the sample application.
Use it as you like; it comes without any warranty.
}' "$WORK/app"
start_setup "$WORK/licence.exe"
if drv_ok wait "License" 30000; then
    shot "License" licence-dialog
    x_click "License" 2
fi
finish_setup

# Close mode: a member whose output folder is blocked by a file.
mkdir -p "$WORK/blocked"
printf 'in the way\n' >"$WORK/blocked/sub"
start_setup "$WORK/start.exe" -s2 "-d$(winpath "$WORK/blocked")"
if drv_ok wait "class:#32770:Error" 60000; then
    shot "class:#32770:Error" close-mode-summary
    drv_ok answer "class:#32770:Error" ok
    drv_ok waittext "$START_DIALOG" 1 Close 30000
    shot "$START_DIALOG" close-mode
    press_close "Close mode"
else
    finish_setup
fi
finish_setup

# The screen while a silent install of many members runs: nothing on it.
mkdir -p "$WORK/many"
python3 - "$WORK/many" <<'PY'
import os, sys
for i in range(3000):
    with open(os.path.join(sys.argv[1], 'f%d.bin' % i), 'wb') as f:
        f.write(os.urandom(4096))
PY
make_setup "$WORK/many.exe" "" "$WORK/many"
start_setup "$WORK/many.exe" -s "-d$(winpath "$WORK/many-dest")"
tries=0
while [ ! -e "$WORK/many-dest/f100.bin" ] && [ $tries -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
shot screen silent-install-screen
# A strip below the picture says what it shows, so that an empty screen cannot be taken for a
# capture that failed.
made=$(find "$WORK/many-dest" -type f 2>/dev/null | wc -l)
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [ -f "$shots/silent-install-screen.png" ] && [ -f "$font" ]; then
    convert "$shots/silent-install-screen.png" -background '#fff2a8' -fill black -font "$font" \
        -pointsize 16 -gravity center \
        label:"The whole screen at $(date +%H:%M:%S), during a silent install of 3,000 files ($made made so far): nothing is shown" \
        -append "$shots/silent-install-screen.png" || fail "no caption on the silent install's picture"
fi
finish_setup

# Close mode of a silent run: the log opens unselected, its error line in dark red.
mkdir -p "$WORK/blocked1"
printf 'in the way\n' >"$WORK/blocked1/sub"
start_setup "$WORK/start.exe" -s "-d$(winpath "$WORK/blocked1")"
if drv_ok wait "class:#32770:Error" 60000; then
    drv_ok answer "class:#32770:Error" ok
    drv_ok waittext "$START_DIALOG" 1 Close 30000
    sleep 1
    shot "$START_DIALOG" close-mode-silent
    drv_ok click "$START_DIALOG" 1
fi
finish_setup

# A licence of 60 clauses: the scroll bar shows that more follows.
clauses=$(i=1; while [ $i -le 60 ]; do printf '%d. Clause number %d of the licence.\n' $i $i; i=$((i + 1)); done)
make_setup "$WORK/long.exe" "License=Long licence
{
$clauses
}" "$WORK/app"
start_setup "$WORK/long.exe"
if drv_ok wait "Long licence" 30000; then
    sleep 1
    shot "Long licence" licence-long
    drv_ok click "Long licence" 2
fi
finish_setup

# The German dialog, a tenth wider, on the whole screen: it stays in the middle.
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
(cd "$WORK/app" && zip -q -r -X "$WORK/de.zip" .)
python3 "$ROOT/tools/make-message-block.py" "$ROOT/translations/de.txt" --module "$VELKOR_MODULE" \
    -o "$WORK/de.exe" >/dev/null && cat "$WORK/de.zip" >>"$WORK/de.exe"
start_setup "$WORK/de.exe"
if drv_ok wait "Velkor selbstentpackendes Archiv" 30000; then
    sleep 1
    shot screen german-dialog-on-screen
    drv_ok click "Velkor selbstentpackendes Archiv" 2
fi
finish_setup

# The switches, as -? shows them.
start_setup "$WORK/start.exe" "-?"
if drv_ok wait "class:#32770:Velkor SFX" 30000; then
    sleep 1
    shot "class:#32770:Velkor SFX" help-switches
    drv_ok answer "class:#32770:Velkor SFX" ok
fi
finish_setup
finish_test
