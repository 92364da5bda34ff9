#!/bin/sh
# screenshots.sh OUTPUT_FOLDER -- pictures of the start dialog, the licence dialog and the Close
# mode after an error, as PNG files for a person to look at.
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
<b>Licence terms</b> of the sample application.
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
finish_test
