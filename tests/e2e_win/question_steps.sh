# question_steps.sh -- the installer's questions as a user meets them: waiting for a question's
# dialog, clicking its buttons through the X server, and ending a run with no further question
# or after its error lines. Sourced after lib.sh.
REPLACE="Confirm file replace"
PASSWORD="Enter password"

# dialog CAPTION LABEL: waits for a dialog with this caption; its handle goes to DLG.
dialog() {
    DLG=
    if drv wait "class:#32770:$1" 30000; then
        DLG=$(printf '%s\n' "$DRV_OUT" | cut -f1)
        return 0
    fi
    fail "$2: no \"$1\" dialog"
    return 1
}

# press ID: a click on a button of DLG, through the X server, then DLG has to go.
press() {
    x_click "$DLG" "$1" && drv_ok gone "$DLG" 10000
}

# finish_unasked LABEL: the run ends without another question; one that comes is failed and
# cancelled.
finish_unasked() {
    while kill -0 "$SETUP_PID" 2>/dev/null; do
        for caption in "$REPLACE" "$PASSWORD"; do
            if drv wait "class:#32770:$caption" 1; then
                fail "$1: asked again ($caption)"
                drv answer "class:#32770:$caption" cancel
            fi
        done
        sleep 0.2
    done
    finish_setup
}

# finish_after_error LABEL LINE: the summary box (its text left in BOX_TEXT), Close mode with
# LINE among the error lines, and Close ends the run.
finish_after_error() {
    BOX_TEXT=
    if drv_ok wait "class:#32770:Error" 60000; then
        drv_ok text "class:#32770:Error" -1 && BOX_TEXT=$DRV_OUT
        drv_ok answer "class:#32770:Error" ok
    fi
    drv_ok waittext "$START_DIALOG" 1 Close 30000
    drv_ok text "$START_DIALOG" 103
    printf '%s\n' "$DRV_OUT" >"$WORK/info.txt"
    expect_line "$WORK/info.txt" "$2" "$1: error line"
    press_close "$1"
}

# content FILE TEXT LABEL
content() {
    if [ "$(cat "$1" 2>/dev/null)" = "$2" ]; then pass "$3"; else fail "$3: $1 holds \"$(cat "$1" 2>/dev/null)\""; fi
}
