#!/bin/sh
# licence.sh -- the licence dialog worked with clicks through the X server: its text is shown;
# Accept leads on to the start dialog, Decline ends the run with nothing installed, and --accept
# skips it.
. "$(dirname "$0")/lib.sh"

make_app "$WORK/app"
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
            x_click "Velkor licence terms" 1
            press_start "$WORK/lic" 1 "licence accepted"
        else
            x_click "Velkor licence terms" 2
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

# --accept: the licence counts as accepted and is never shown; the start dialog comes at once.
rm -rf "$WORK/lic"
watch_start accept
start_setup "$WORK/licensed.exe" --accept
press_start "$WORK/lic" 1 "--accept"
finish_setup
watch_stop
expect_code 0 "--accept"
check_app "$WORK/lic" "--accept"
case $WATCH_SEEN in
    *"Velkor licence terms"*) fail "--accept showed the licence: $WATCH_SEEN" ;;
    *) pass "--accept showed no licence" ;;
esac

finish_test
