#!/bin/sh
# remembered.sh -- what an installer keeps between runs and what it throws away: with SavePath
# the folder chosen in one run (Install clicked through the X server) is proposed by the next;
# with TempMode the installation goes to a temporary folder, after a question, that is gone when
# the run ends.
. "$(dirname "$0")/lib.sh"

make_app "$WORK/app"
w() { winpath "$1"; }

# SavePath: the folder chosen in the first run is proposed by the second, beside the default.
"$VELKOR_WINE_RUN" reg delete 'HKCU\Software\Velkor SFX' /f >/dev/null 2>&1 </dev/null
make_setup "$WORK/saved.exe" 'SavePath
Path=C:\velkor-default' "$WORK/app"
start_setup "$WORK/saved.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    drv_ok text "$START_DIALOG" 101
    [ "$DRV_OUT" = 'C:\velkor-default' ] && pass "first run proposes Path" || fail "first run proposes \"$DRV_OUT\""
    drv_ok type "$START_DIALOG" 101 "$(w "$WORK/chosen")"
    x_click "$START_DIALOG" 1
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
    x_click "$START_DIALOG" 2
fi
finish_setup
expect_code 255 "SavePath second run cancelled"
"$VELKOR_WINE_RUN" reg delete 'HKCU\Software\Velkor SFX' /f >/dev/null 2>&1 </dev/null
rm -rf "$C_DRIVE/velkor-default"

# The temporary folder is removed as the installer ends, also when the console host Wine starts
# for the console Setup program holds it for a moment after the program ended: the removal is
# tried again for a while.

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
