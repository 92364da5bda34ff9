# x_input.sh -- what a person does and sees, through the X server the run uses: clicks and key
# presses sent with xdotool, and a watch on the screen that records every window mapped while a
# command runs. Sourced after lib.sh.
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

# watch_start: records, every tenth of a second until watch_stop, each top-level window in view
# on the screen (mapped, whatever its name), "name WxH" a line, in $WORK/watch.log.
watch_start() {
    : >"$WORK/watch.log"
    rm -f "$WORK/watch.stop"
    # The search also finds the root window itself.
    root=$(printf '%d' "$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')")
    (
        while [ ! -e "$WORK/watch.stop" ]; do
            for w in $(xdotool search --maxdepth 1 --onlyvisible --name '' 2>/dev/null); do
                [ "$w" = "$root" ] && continue
                size=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/^ *Geometry: //p')
                printf '"%s" %s\n' "$(xdotool getwindowname "$w" 2>/dev/null)" "$size" >>"$WORK/watch.log"
            done
            sleep 0.1
        done
    ) &
    WATCH_PID=$!
}

# watch_stop: ends the watch; WATCH_SEEN holds every window seen, one a line, each once.
watch_stop() {
    touch "$WORK/watch.stop"
    wait "$WATCH_PID"
    WATCH_SEEN=$(sort -u "$WORK/watch.log" | sed '/^ *$/d')
}

# watched_run EXE ARGS...: run_setup with the screen watched from the start to the exit.
watched_run() {
    watch_start
    run_setup "$@"
    watch_stop
}

# expect_nothing_shown LABEL: the last watch saw no window at all.
expect_nothing_shown() {
    if [ -z "$WATCH_SEEN" ]; then
        pass "$1: no window on the screen from start to exit"
    else
        fail "$1: windows on the screen: $(printf '%s' "$WATCH_SEEN" | tr '\n' ';')"
    fi
}
