#!/bin/sh
# interactive.sh -- runs worked through the dialogs: Install and Cancel in the start dialog, the
# licence accepted and declined, Cancel while extracting, the Close mode after errors with its
# summary box, the remembered destination, and the temporary-folder question.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/x_input.sh"

make_app "$WORK/app"
w() { winpath "$1"; }

# A start dialog that appears, with its box set to DEST, pressed with BUTTON (1 Install, 2
# Cancel).
press_start() {
    dest=$1 button=$2 label=$3
    if drv_ok wait "$START_DIALOG" 30000; then
        [ -n "$dest" ] && drv_ok type "$START_DIALOG" 101 "$(w "$dest")"
        x_click "$START_DIALOG" "$button" "$label"
    else
        fail "$label: no start dialog"
    fi
}

# Install from the default dialog, whose text area holds the default introduction.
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
    x_click "$START_DIALOG" 1 "Install"
fi
finish_setup
expect_code 0 "Install pressed"
check_app "$WORK/i1" "Install pressed"

# Cancel before Install.
start_setup "$WORK/plain.exe"
press_start "$WORK/i2" 2 "Cancel before Install"
finish_setup
expect_code 255 "Cancel before Install"
if [ -e "$WORK/i2" ]; then fail "Cancel before Install created the destination"; fi

# Browse opens the folder picker titled with message 100; Cancel there leaves the box alone,
# OK puts the picked folder (the picker's first choice, the desktop) into it.
picker="class:#32770:Browse for Folder"
start_setup "$WORK/plain.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    for answer in cancel ok; do
        drv_ok type "$START_DIALOG" 101 'C:\before-browse'
        drv_ok click "$START_DIALOG" 102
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
    drv_ok click "$START_DIALOG" 2
fi
finish_setup
expect_code 255 "Browse, then Cancel"
cd "$WORK" || exit 1

# The licence: its text is shown; Accept leads on to the start dialog, Decline ends the run.
licensed_script='License=Velkor licence terms
{
The first line of the licence.
The second line.
}'
make_setup "$WORK/licensed.exe" "$licensed_script" "$WORK/app"
for answer in accept decline; do
    rm -rf "$WORK/lic"
    start_setup "$WORK/licensed.exe"
    if drv_ok wait "Velkor licence terms" 30000; then
        drv_ok text "Velkor licence terms" 101
        printf '%s\n' "$DRV_OUT" >"$WORK/licence.txt"
        expect_line "$WORK/licence.txt" "The second line." "licence text shown"
        drv_ok controls "Velkor licence terms" && printf '%s\n' "$DRV_OUT" >"$WORK/lcontrols.txt"
        expect_line "$WORK/lcontrols.txt" "$(printf '1\tButton\tenabled\tvisible\tAccept')" "Accept button"
        expect_line "$WORK/lcontrols.txt" "$(printf '2\tButton\tenabled\tvisible\tDecline')" "Decline button"
        if [ $answer = accept ]; then
            x_click "Velkor licence terms" 1 "Accept"
            press_start "$WORK/lic" 1 "licence accepted"
        else
            x_click "Velkor licence terms" 2 "Decline"
        fi
    else
        fail "no licence dialog"
    fi
    finish_setup
    if [ $answer = accept ]; then
        expect_code 0 "licence accepted"
        check_app "$WORK/lic" "licence accepted"
    else
        expect_code 255 "licence declined"
        if [ -e "$WORK/lic" ]; then fail "licence declined but installed"; fi
    fi
done

# Cancel while extracting: many members, so that the run lasts; the last one added must not
# arrive.
mkdir -p "$WORK/big/data"
python3 - "$WORK/big/data" <<'EOF'
import os, sys
for i in range(4000):
    with open(os.path.join(sys.argv[1], 'f%d.bin' % i), 'wb') as f:
        f.write(os.urandom(4096))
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
x_click "$START_DIALOG" 2 "Cancel while extracting"
finish_setup
expect_code 255 "Cancel while extracting"
if [ -d "$WORK/bigdest/data" ]; then pass "extraction had begun"; else fail "extraction had not begun"; fi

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
drv_ok click "$START_DIALOG" 2
finish_setup
expect_code 255 "level 2 cancelled while extracting"
if [ -e "$WORK/bigdest/zzz-last.txt" ]; then fail "extraction went on after Cancel"; else pass "extraction stopped"; fi

# Errors: the dialog stays in Close mode with the lines in its text area, and one box sums them
# up, its text chosen by the exit code.
# finish_error_case LABEL CODE LINE: after the summary box, Close mode with the error line in
# the text area; Close ends the run with CODE.
finish_error_case() {
    label=$1 want=$2 line=$3
    if drv_ok waittext "$START_DIALOG" 1 Close 30000; then
        pass "$label: Close mode"
    fi
    drv_ok text "$START_DIALOG" 103
    printf '%s\n' "$DRV_OUT" >"$WORK/info.txt"
    expect_line "$WORK/info.txt" "$line" "$label: error line shown"
    x_click "$START_DIALOG" 1 "$label: Close"
    finish_setup
    expect_code "$want" "$label"
}
# summary_box TEXT LABEL: waits for the summary box, checks its text and answers it.
summary_box() {
    if drv_ok wait "class:#32770:Error" 60000; then
        drv_ok controls "class:#32770:Error"
        printf '%s\n' "$DRV_OUT" >"$WORK/box.txt"
        expect_line "$WORK/box.txt" "$1" "$2: summary box"
        drv_ok answer "class:#32770:Error" ok
    fi
}

# A member whose data were damaged after zipping: CRC error, message 132.
mkdir -p "$WORK/crc"
python3 -c "import sys; sys.stdout.write('K' * 5000)" >"$WORK/crc/damaged.txt"
(cd "$WORK/crc" && zip -q -0 "$WORK/crc.zip" damaged.txt)
python3 - "$WORK/crc.zip" <<'EOF'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
at = data.index(b'K' * 100) + 50
data[at] = ord('L')
open(path, 'wb').write(bytes(data))
EOF
cat "$VELKOR_MODULE" "$WORK/crc.zip" >"$WORK/crc.exe"
start_setup "$WORK/crc.exe" -s "-d$(w "$WORK/crcdest")"
summary_box "Some installation files are corrupt" "damaged member"
finish_error_case "damaged member" 3 "CRC failed in"

# A member that cannot be created because a file stands where its folder should be: message 131.
mkdir -p "$WORK/blocked"
printf 'in the way\n' >"$WORK/blocked/sub"
# The Setup program of the script must not run after errors were shown.
mkdir -p "$WORK/setupapp"
cp -r "$WORK/app/." "$WORK/setupapp"
cp "$VELKOR_RECORDER" "$WORK/setupapp/recorder.exe"
make_setup "$WORK/blocked.exe" 'Setup=recorder.exe after-errors' "$WORK/setupapp"
export VELKOR_RECORD
VELKOR_RECORD=$(w "$WORK/blocked-record.txt")
start_setup "$WORK/blocked.exe" -s "-d$(w "$WORK/blocked")"
summary_box "Some files could not be created" "uncreatable file"
finish_error_case "uncreatable file" 9 "Cannot create sub"
if [ -e "$WORK/blocked-record.txt" ]; then fail "Setup ran after errors"; else pass "no Setup after errors"; fi

# A member in a method the installer does not know: any other code, message 127.
python3 - "$WORK/method.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('plain.txt', 'plain\n', compress_type=zipfile.ZIP_STORED)
    z.writestr('packed.txt', 'packed ' * 100, compress_type=zipfile.ZIP_BZIP2)
EOF
cat "$VELKOR_MODULE" "$WORK/method.zip" >"$WORK/method.exe"
start_setup "$WORK/method.exe" -s "-d$(w "$WORK/methoddest")"
summary_box "Errors encountered while performing the operation" "unknown method"
finish_error_case "unknown method" 1 "Unknown method in"

# SavePath: the folder chosen in the first run is proposed by the second, beside the default.
"$VELKOR_WINE_RUN" reg delete 'HKCU\Software\Velkor SFX' /f >/dev/null 2>&1 </dev/null
make_setup "$WORK/saved.exe" 'SavePath
Path=C:\velkor-default' "$WORK/app"
start_setup "$WORK/saved.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    drv_ok text "$START_DIALOG" 101
    [ "$DRV_OUT" = 'C:\velkor-default' ] && pass "first run proposes Path" || fail "first run proposes \"$DRV_OUT\""
    drv_ok type "$START_DIALOG" 101 "$(w "$WORK/chosen")"
    drv_ok click "$START_DIALOG" 1
fi
finish_setup
expect_code 0 "SavePath first run"
check_app "$WORK/chosen" "SavePath first run"
"$VELKOR_WINE_RUN" reg query 'HKCU\Software\Velkor SFX' </dev/null >"$WORK/reg.txt" 2>&1
expect_line "$WORK/reg.txt" "C%%velkor-default" "the value is named after Path"
expect_line "$WORK/reg.txt" "$(w "$WORK/chosen")" "the value holds the chosen folder"
start_setup "$WORK/saved.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    drv_ok text "$START_DIALOG" 101
    [ "$DRV_OUT" = "$(w "$WORK/chosen")" ] && pass "second run proposes the chosen folder" ||
        fail "second run proposes \"$DRV_OUT\""
    drv_ok items "$START_DIALOG" 101
    printf '%s\n' "$DRV_OUT" >"$WORK/items.txt"
    expect_line "$WORK/items.txt" 'C:\velkor-default' "the list holds the default"
    expect_line "$WORK/items.txt" "$(w "$WORK/chosen")" "the list holds the remembered folder"
    drv_ok click "$START_DIALOG" 2
fi
finish_setup
expect_code 255 "SavePath second run cancelled"
"$VELKOR_WINE_RUN" reg delete 'HKCU\Software\Velkor SFX' /f >/dev/null 2>&1 </dev/null
rm -rf "$C_DRIVE/velkor-default"

# TempMode: the question is asked under its title; Yes installs into a fresh ZeqSFX folder that
# the Setup program sees as its folder and that is gone afterwards; No ends with 255; -s skips
# the question.
temp_root="$C_DRIVE/users/$(id -un)/Temp"
rm -rf "$temp_root"/ZeqSFX* "$temp_root"/zeqsfx*
if [ -n "${VELKOR_RECORDER:-}" ]; then
    mkdir -p "$WORK/tapp"
    cp -r "$WORK/app/." "$WORK/tapp"
    cp "$VELKOR_RECORDER" "$WORK/tapp/recorder.exe"
    make_setup "$WORK/temp.exe" 'TempMode=Install into a temporary folder?\nSure?@Velkor temp question
Setup=recorder.exe temp-run' "$WORK/tapp"
    export VELKOR_RECORD
    VELKOR_RECORD=$(w "$WORK/temp-record.txt")
    for answer in yes no silent; do
        rm -f "$WORK/temp-record.txt"
        if [ $answer = silent ]; then
            run_setup "$WORK/temp.exe" -s
        else
            start_setup "$WORK/temp.exe"
            if drv_ok wait "class:#32770:Velkor temp question" 30000; then
                drv_ok controls "class:#32770:Velkor temp question"
                printf '%s\n' "$DRV_OUT" >"$WORK/question.txt"
                expect_line "$WORK/question.txt" "Install into a temporary folder?" "TempMode question asked"
                drv_ok answer "class:#32770:Velkor temp question" $answer
            fi
            finish_setup
        fi
        if [ $answer = no ]; then
            expect_code 255 "TempMode question answered no"
            [ -e "$WORK/temp-record.txt" ] && fail "Setup ran after No"
        else
            expect_code 0 "TempMode ($answer)"
            expect_line "$WORK/temp-record.txt" "ZeqSFX" "Setup ran in the temporary folder ($answer)"
        fi
        if ls "$temp_root" | grep -qi '^zeqsfx'; then fail "a temporary folder was left ($answer)"; else pass "no temporary folder left ($answer)"; fi
    done
else
    fail "no recorder program built"
fi

finish_test
