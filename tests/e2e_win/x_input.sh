# x_input.sh -- what a person does, through the X server the run uses: clicks and key presses
# sent with xdotool at the place a control has on the screen. Sourced after lib.sh, whose
# watch (xwatch) records every window mapped while a command runs.
: "${VELKOR_UIWHERE:?}" "${DISPLAY:?}"

# x_where SELECTOR ID: the screen position of the control's centre ("X Y", the window's own for
# ID 0) into where, waiting up to 30 s for the window. Wine's screen is the X server's.
x_where() {
    "$VELKOR_WINE_RUN" "$VELKOR_UIWHERE" "$1" "$2" 30000 </dev/null >"$WORK/where.out" 2>/dev/null || return 1
    where=$(tr -d '\r' <"$WORK/where.out")
}

# x_click SELECTOR ID LABEL: moves the pointer to the control's centre and clicks it. A disabled
# button takes the click and does nothing, as it does for a person.
x_click() {
    if ! x_where "$1" "$2"; then
        fail "$3: no control $2 in \"$1\" to click"
        return 1
    fi
    # shellcheck disable=SC2086 # "X Y"
    xdotool mousemove --sync $where
    sleep 0.2
    xdotool click 1
}

# x_key SELECTOR KEY LABEL: once the window is there, presses KEY (an xdotool key name:
# Return, Escape, Tab...) on the keyboard. With no window manager the X server gives the keys
# to the window under the pointer, so the pointer goes over the window first; Wine hands them
# to the control that has the focus.
x_key() {
    if ! x_where "$1" 0; then
        fail "$3: no window \"$1\" for the key $2"
        return 1
    fi
    # shellcheck disable=SC2086 # "X Y"
    xdotool mousemove --sync $where
    sleep 0.2
    xdotool key "$2"
}
