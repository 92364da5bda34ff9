#!/bin/sh
# driver_demo.sh -- the driver works a dialog of its own: finds it, lists its controls, types,
# reads back, sees a disabled button, answers a message box and presses a button; and the X
# input helpers of lib.sh click and press keys in it.
. "$(dirname "$0")/lib.sh"

# Typed text comes back through WM_GETTEXT, and Yes to the question ends the demo with 10.
"$VELKOR_WINE_RUN" "$VELKOR_UIDRIVER" demo >/dev/null 2>&1 </dev/null &
demo=$!
if drv_ok wait "Driver demo" 60000; then
    drv_ok controls "Driver demo" && printf '%s\n' "$DRV_OUT" >"$WORK/controls.txt"
    expect_line "$WORK/controls.txt" "$(printf '201\tEdit\tenabled\tvisible\tfirst text')" "controls: the edit with its text"
    expect_line "$WORK/controls.txt" "$(printf '204\tButton\tdisabled')" "controls: the disabled button"
    drv_ok type "Driver demo" 201 "typed words"
    if drv_ok text "Driver demo" 201 && [ "$DRV_OUT" = "typed words" ]; then
        pass "typed text read back"
    else
        fail "typed text read back as \"$DRV_OUT\""
    fi
    drv_ok shot "Driver demo" "$WORK/demo.bmp"
    if [ "$(head -c 2 "$WORK/demo.bmp")" = BM ]; then pass "screenshot is a BMP"; else fail "no BMP screenshot"; fi
    drv_ok click "Driver demo" 203
    drv_ok controls "class:#32770:Demo question" && printf '%s\n' "$DRV_OUT" >"$WORK/box.txt"
    expect_line "$WORK/box.txt" "typed words" "the message box shows the typed text"
    drv_ok answer "Demo question" yes
fi
wait $demo
CODE=$?
expect_code 10 "Yes answered"

# No to the question gives 11; a button pressed with BM_CLICK ends the dialog as a click does.
for answer in no:11 bmclick:0; do
    "$VELKOR_WINE_RUN" "$VELKOR_UIDRIVER" demo >/dev/null 2>&1 </dev/null &
    demo=$!
    drv_ok wait "Driver demo" 60000
    case $answer in
        no:*) drv_ok click "Driver demo" 203 && drv_ok answer "Demo question" no ;;
        bmclick:*) drv_ok bmclick "Driver demo" 1 ;;
    esac
    wait $demo
    CODE=$?
    expect_code "${answer#*:}" "demo ended by $answer"
done

# Input through the X server: a click on the disabled button does nothing, a click on OK ends
# the demo with 0, the Escape key with 12.
for how in click key; do
    "$VELKOR_WINE_RUN" "$VELKOR_UIDRIVER" demo >/dev/null 2>&1 </dev/null &
    demo=$!
    if drv_ok wait "Driver demo" 60000; then
        if [ $how = click ]; then
            x_click "Driver demo" 204
            [ "$CLICKED_STATE" = disabled ] && pass "rect sees the disabled button" ||
                fail "rect sees the disabled button as \"$CLICKED_STATE\""
            sleep 0.5
            kill -0 $demo 2>/dev/null && pass "a click on the disabled button does nothing" ||
                fail "a click on the disabled button ended the demo"
            x_click "Driver demo" 1
        else
            x_key "Driver demo" Escape
        fi
    fi
    wait $demo
    CODE=$?
    if [ $how = click ]; then expect_code 0 "OK clicked"; else expect_code 12 "Escape pressed"; fi
done

# A window that is not there times out with exit code 1.
drv wait "No such window" 500
CODE=$?
expect_code 1 "waiting for a missing window"
finish_test
