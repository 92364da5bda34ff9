#!/bin/sh
# interactive.sh -- the start dialog worked as a user does, with clicks and keys through the X
# server: Install by the Enter key, Cancel by the Escape key, Browse clicked and its
# folder picker, Cancel clicked while extracting, and the dialog of level 2 that installs by
# itself. (The licence, the Close mode, the remembered destination and the temporary folder have
# scripts of their own: licence.sh, close_mode.sh, remembered.sh.)
. "$(dirname "$0")/lib.sh"

make_app "$WORK/app"
w() { winpath "$1"; }

# Install from the default dialog, whose text area holds the default introduction; Enter
# presses the default button.
make_setup "$WORK/plain.exe" "" "$WORK/app"
mkdir -p "$WORK/start"
cd "$WORK/start" || exit 1
start_setup "$WORK/plain.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    drv_ok text "$START_DIALOG" 101
    [ "$DRV_OUT" = "$(w "$WORK/start")" ] && pass "the box proposes the start folder" ||
        fail "the box proposes \"$DRV_OUT\""
    drv_ok text "$START_DIALOG" 103
    printf '%s\n' "$DRV_OUT" >"$WORK/intro.txt"
    expect_line "$WORK/intro.txt" "button to start extraction" "default introduction shown"
    expect_line "$WORK/intro.txt" "created automatically before extraction" "default introduction complete"
    drv_ok controls "$START_DIALOG" && printf '%s\n' "$DRV_OUT" >"$WORK/controls.txt"
    expect_line "$WORK/controls.txt" "$(printf '1\tButton\tenabled\tvisible\tInstall')" "Install button ready"
    expect_line "$WORK/controls.txt" "$(printf '102\tButton\tenabled\tvisible\tBro&wse...')" "Browse button ready"
    drv_ok type "$START_DIALOG" 101 "$(w "$WORK/i1")"
    x_key "$START_DIALOG" Return
fi
finish_setup
expect_code 0 "Install by the Enter key"
check_app "$WORK/i1" "Install by the Enter key"

# Cancel before Install, by the Escape key.
start_setup "$WORK/plain.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    drv_ok type "$START_DIALOG" 101 "$(w "$WORK/i2")"
    x_key "$START_DIALOG" Escape
fi
finish_setup
expect_code 255 "Cancel by the Escape key"
if [ -e "$WORK/i2" ]; then fail "Cancel by the Escape key created the destination"; fi

# Browse opens the folder picker titled with message 100; Cancel there leaves the box alone,
# OK puts the picked folder (the picker's first choice, the desktop) into it.
picker="class:#32770:Browse for Folder"
start_setup "$WORK/plain.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    for answer in cancel ok; do
        drv_ok type "$START_DIALOG" 101 'C:\before-browse'
        x_click "$START_DIALOG" 102
        if drv_ok wait "$picker" 30000; then
            drv_ok controls "$picker"
            printf '%s\n' "$DRV_OUT" >"$WORK/picker.txt"
            expect_line "$WORK/picker.txt" "Select destination folder" "the picker's title"
            drv_ok answer "$picker" $answer
            drv_ok gone "$picker" 30000
        fi
        drv_ok text "$START_DIALOG" 101
        case $answer:$DRV_OUT in
            'cancel:C:\before-browse' | ok:*\\Desktop) pass "Browse answered $answer: the box reads $DRV_OUT" ;;
            *) fail "Browse answered $answer: the box reads $DRV_OUT" ;;
        esac
    done
    x_click "$START_DIALOG" 2
fi
finish_setup
expect_code 255 "Browse, then Cancel"
cd "$WORK" || exit 1

# Cancel while extracting: many members, so that the run lasts some seconds even where a
# member costs little more than its file; the last one added must not arrive.
mkdir -p "$WORK/big/data"
python3 - "$WORK/big/data" <<'EOF'
import os, sys
for i in range(16000):
    with open(os.path.join(sys.argv[1], 'f%d.bin' % i), 'wb') as f:
        f.write(os.urandom(1024))
EOF
(cd "$WORK/big" && zip -q -r -0 "$WORK/big.zip" data && printf 'last\n' >zzz-last.txt &&
    zip -q "$WORK/big.zip" zzz-last.txt)
cat "$VELKOR_MODULE" "$WORK/big.zip" >"$WORK/big.exe"
start_setup "$WORK/big.exe"
press_start "$WORK/bigdest" 1 "Cancel while extracting"
tries=0
while [ ! -d "$WORK/bigdest/data" ] && [ $tries -lt 200 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
x_click "$START_DIALOG" 2
finish_setup
expect_code 255 "Cancel while extracting"
if [ -d "$WORK/bigdest/data" ]; then pass "extraction had begun"; else fail "extraction had not begun"; fi
# Every member is 1024 bytes: a file shorter than that was created and left unwritten.
expect_whole_files() {
    short=$(find "$1" -type f ! -size 1024c | wc -l)
    if [ "$short" -eq 0 ]; then pass "$2: no file left short"; else fail "$2: $short files left short"; fi
}
expect_whole_files "$WORK/bigdest/data" "Cancel while extracting"

# Level 2: the dialog comes up with its destination box and Install disabled and installs by
# itself; Cancel breaks off as before.
start_setup "$WORK/big.exe" -s2 "-d$(w "$WORK/bigdest2")"
tries=0
while [ ! -d "$WORK/bigdest2/data" ] && [ $tries -lt 200 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
if drv_ok controls "$START_DIALOG"; then
    printf '%s\n' "$DRV_OUT" >"$WORK/controls2.txt"
    expect_line "$WORK/controls2.txt" "$(printf '101\tComboBox\tdisabled')" "level 2: destination box disabled"
    expect_line "$WORK/controls2.txt" "$(printf '1\tButton\tdisabled')" "level 2: Install pressed by itself"
fi
x_click "$START_DIALOG" 2
finish_setup
expect_code 255 "level 2 cancelled while extracting"
expect_whole_files "$WORK/bigdest2/data" "level 2 cancelled"
if [ -e "$WORK/bigdest/zzz-last.txt" ]; then fail "extraction went on after Cancel"; else pass "extraction stopped"; fi

finish_test
