# lib.sh -- shared steps of the end-to-end runs of the Windows installer under Wine: building an
# installer the way its users do, starting it, working its windows through uidriver and through
# the X server as a user's pointer and keys do, watching the screen, checking.
# Sourced by the test scripts; ctest passes the paths in the environment (see CMakeLists.txt).
set -u

: "${VELKOR_MODULE:?}" "${VELKOR_UIDRIVER:?}" "${VELKOR_WINE_RUN:?}" "${WINEPREFIX:?}"
export WINEPREFIX
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
# Caption of the start dialog when the script gives no Title.
START_DIALOG="Velkor self-extracting archive"
# Longest wait for one installer run, in seconds; a hang fails the test instead of blocking CI.
RUN_LIMIT=${RUN_LIMIT:-180}

failures=0
WORK=$(mktemp -d "${TMPDIR:-/tmp}/velkor-ui.XXXXXX")
C_DRIVE="$WINEPREFIX/drive_c"

cleanup() {
    # Everything Wine started in this prefix goes with the test, so that no window is left for
    # the next one and the X server can end.
    [ -n "${WATCH_PID:-}" ] && kill "$WATCH_PID" 2>/dev/null
    wineserver -k >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT

# clone_prefix TEMPLATE PREFIX: PREFIX made anew as a copy of the booted TEMPLATE, in half a
# second where a boot takes a quarter of a minute. The program files of Wine (most of the
# 700 MB) are hard links into the template: nothing in a test writes to them. Every other file,
# the registry among them, is a copy of its own.
clone_prefix() {
    rm -rf "$2"
    mkdir -p "$(dirname "$2")" && cp -al "$1" "$2" || return 1
    find "$2" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
        -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.tlb' \
        -o -iname '*.nls' -o -iname '*.ds' -o -iname '*.msstyles' \) -exec sh -c '
        for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f" || exit 1; done' sh {} +
}

# Each test has a prefix of its own, and so a wineserver of its own: the tests run side by
# side, each in its own X server, and no test sees another's windows, files or registry.
if [ -n "${VELKOR_WINE_TEMPLATE:-}" ]; then
    if [ ! -f "$VELKOR_WINE_TEMPLATE/.velkor-ready" ] ||
        ! clone_prefix "$VELKOR_WINE_TEMPLATE" "$WINEPREFIX"; then
        echo "FAIL: no Wine prefix from the template $VELKOR_WINE_TEMPLATE"
        exit 1
    fi
fi
# The prefix, its services and the desktop process start here, inside this test's X server,
# with descriptors that lead nowhere, so that no later command's output stays open through them.
"$VELKOR_WINE_RUN" "$VELKOR_UIDRIVER" list </dev/null >/dev/null 2>&1
# A prefix made for these runs once (the template, or a prefix of a run without one):
# - There is no window manager on the private X server. Wine draws the frames and captions
#   itself, as Windows would, so that pictures show them; and it manages the windows itself,
#   instead of waiting two seconds at each window's end for a window manager to take it off.
# - The profile folders that Wine links to the Linux home folder become folders of the prefix,
#   so that no run writes into the home folder.
if [ ! -f "$WINEPREFIX/.velkor-ready" ]; then
    for value in Decorated Managed; do
        "$VELKOR_WINE_RUN" reg add 'HKCU\Software\Wine\X11 Driver' /v $value /d N /f \
            </dev/null >/dev/null 2>&1
    done
    for link in "$C_DRIVE/users/$(id -un)"/*; do
        if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
    done
    # The registry reaches its files when the wineserver ends.
    wineserver -k >/dev/null 2>&1
    wineserver -w
    "$VELKOR_WINE_RUN" "$VELKOR_UIDRIVER" list </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.velkor-ready"
fi

fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

pass() {
    printf 'ok: %s\n' "$*"
}

# The Windows form of a Linux path: Z: is the root of the Linux file system under Wine.
winpath() {
    printf 'Z:%s' "$1" | tr / '\\'
}

# make_setup OUT SCRIPT DIR: zips DIR's contents with SCRIPT as the archive comment and appends
# the archive to the module. An empty SCRIPT makes an archive without a comment.
make_setup() {
    # Plain sh has no local variables: these names are kept apart from the callers' own.
    ms_out=$1 ms_script=$2 ms_dir=$3
    rm -f "$WORK/app.zip"
    if [ -n "$ms_script" ]; then
        printf '%s\n' "$ms_script" >"$WORK/comment.txt"
        (cd "$ms_dir" && zip -q -r -X "$WORK/app.zip" . -z <"$WORK/comment.txt") || return 1
    else
        (cd "$ms_dir" && zip -q -r -X "$WORK/app.zip" .) || return 1
    fi
    cat "$VELKOR_MODULE" "$WORK/app.zip" >"$ms_out"
}

# A small application tree: two files in the top folder and one in a subfolder.
make_app() {
    dir=$1
    mkdir -p "$dir/sub"
    printf 'readme text\n' >"$dir/readme.txt"
    printf 'program data\n' >"$dir/app.dat"
    printf 'nested\n' >"$dir/sub/nested.txt"
}

# damaged_zip ZIP: an archive made by zip of one stored member, damaged.txt, one byte of whose
# data was changed afterwards: its CRC no longer matches.
damaged_zip() {
    mkdir -p "$WORK/crc"
    python3 -c "import sys; sys.stdout.write('K' * 5000)" >"$WORK/crc/damaged.txt"
    rm -f "$1"
    (cd "$WORK/crc" && zip -q -0 "$1" damaged.txt) || return 1
    python3 - "$1" <<'EOF'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
data[data.index(b'K' * 100) + 50] = ord('L')
open(path, 'wb').write(bytes(data))
EOF
}

check_app() {
    dest=$1 label=$2
    if [ -f "$dest/readme.txt" ] && [ -f "$dest/app.dat" ] &&
        [ "$(cat "$dest/sub/nested.txt" 2>/dev/null)" = nested ]; then
        pass "$label: files installed in $dest"
    else
        fail "$label: files missing in $dest"
    fi
}

# drv ARGS...: one driver command; its output is kept in DRV_OUT, what Wine or the driver
# wrote to stderr in DRV_ERR, and its exit code returned. The output goes through files, not a
# pipe: a Wine service started by the command inherits its descriptors and would hold a pipe
# open long after the command ended.
drv() {
    "$VELKOR_WINE_RUN" "$VELKOR_UIDRIVER" "$@" >"$WORK/drv.out" 2>"$WORK/drv.err" </dev/null
    drv_code=$?
    DRV_OUT=$(tr -d '\r' <"$WORK/drv.out")
    DRV_ERR=$(tr -d '\r' <"$WORK/drv.err" | head -5)
    return $drv_code
}

# drv_ok ARGS...: a driver command that has to succeed.
drv_ok() {
    drv "$@"
    drv_code=$?
    if [ "$drv_code" -ne 0 ]; then
        fail "uidriver $* -> $drv_code: $DRV_OUT${DRV_ERR:+ (stderr: $DRV_ERR)}"
        return 1
    fi
    return 0
}

# start_setup EXE ARGS...: starts the installer in the background (from the current folder).
start_setup() {
    timeout -k 5 "$RUN_LIMIT" "$VELKOR_WINE_RUN" "$@" >"$WORK/setup.out" 2>&1 </dev/null &
    SETUP_PID=$!
}

# finish_setup: waits for the installer started last; its exit code is in CODE.
finish_setup() {
    wait "$SETUP_PID"
    CODE=$?
}

# run_setup EXE ARGS...: a run that needs no window work; its exit code is in CODE.
run_setup() {
    start_setup "$@"
    finish_setup
}

# answer_until_done: while the installer started last runs (a minute at most), answers its
# error box and clicks Close when Close mode comes, as a user would; then waits for it.
answer_until_done() {
    waited=0
    while kill -0 "$SETUP_PID" 2>/dev/null && [ $waited -lt 60 ]; do
        if drv wait "class:#32770:Error" 1000; then
            drv answer "class:#32770:Error" ok
        elif drv waittext "$START_DIALOG" 1 Close 1000; then
            drv click "$START_DIALOG" 1
        fi
        waited=$((waited + 1))
    done
    finish_setup
}

# run_to_close LABEL: while the installer started last runs (a minute at most), answers its
# error box; in Close mode keeps the lines of its text area in CLOSE_LINES and clicks Close as a
# user would (press_close). Then the exit code is in CODE.
run_to_close() {
    CLOSE_LINES= rc_waited=0
    while kill -0 "$SETUP_PID" 2>/dev/null && [ $rc_waited -lt 60 ]; do
        if drv wait "class:#32770:Error" 1000; then
            drv answer "class:#32770:Error" ok
        elif drv waittext "$START_DIALOG" 1 Close 1000; then
            drv_ok text "$START_DIALOG" 103 && CLOSE_LINES=$DRV_OUT
            press_close "$1"
            return
        fi
        rc_waited=$((rc_waited + 1))
    done
    finish_setup
}

# list_around FOLDER SKIP: everything below FOLDER but ./SKIP, links not followed: names,
# types, modes, sizes, times and link targets, then the files' contents.
list_around() {
    (cd "$1" && find . -path "./$2" -prune -o -printf '%p %y %m %s %T@ %l\n' | sort &&
        find . -path "./$2" -prune -o -type f -print | sort | xargs md5sum)
}

# Real input: the pointer and the keyboard of the test's X server, as a user works a dialog.
# Unlike a message posted to the dialog, a click reaches a button only where it is on the screen,
# enabled and not covered.

# x_click SEL ID: the left button clicked in the middle of control ID of window SEL. The
# control's state when it was clicked ("enabled" or "disabled") is left in CLICKED_STATE.
x_click() {
    CLICKED_STATE=
    drv_ok rect "$1" "$2" || return 1
    xc_what="$1 $2"
    # shellcheck disable=SC2086
    set -- $DRV_OUT
    for xc_number in "${1:-}" "${2:-}" "${3:-}" "${4:-}"; do
        case $xc_number in
            "" | -*[!0-9]* | [!-]*[!0-9]* | -)
                fail "uidriver rect $xc_what gave no rectangle: $DRV_OUT"
                return 1
                ;;
        esac
    done
    CLICKED_STATE=${5:-}
    xdotool mousemove --sync $((($1 + $3) / 2)) $((($2 + $4) / 2)) click 1 ||
        fail "xdotool could not click at $*"
}

# x_key SEL KEY...: the keyboard focus of the X server given to window SEL, then the keys
# pressed (xdotool names: Return, Escape, alt+i ...).
x_key() {
    drv_ok xwindow "$1" || return 1
    xk_window=$DRV_OUT
    shift
    xdotool windowfocus --sync "$xk_window" && xdotool key --delay 30 "$@" ||
        fail "xdotool could not press $* in window $xk_window"
}

# press_start DEST BUTTON LABEL: a start dialog that appears, with its box set to DEST (unless
# empty), and BUTTON (1 Install, 2 Cancel) clicked.
press_start() {
    dest=$1 button=$2 label=$3
    if drv_ok wait "$START_DIALOG" 30000; then
        [ -n "$dest" ] && drv_ok type "$START_DIALOG" 101 "$(winpath "$dest")"
        x_click "$START_DIALOG" "$button"
    else
        fail "$label: no start dialog"
    fi
}

# press_close LABEL [SEL]: Close in the start dialog (or the dialog SEL) after an error exit,
# clicked as a user does; the run must end then (a disabled button would take the click and do
# nothing).
press_close() {
    pc_dialog=${2:-$START_DIALOG}
    x_click "$pc_dialog" 1
    pc_tries=0
    while kill -0 "$SETUP_PID" 2>/dev/null && [ $pc_tries -lt 30 ]; do
        sleep 0.1
        pc_tries=$((pc_tries + 1))
    done
    if ! kill -0 "$SETUP_PID" 2>/dev/null; then
        pass "$1: a click on Close ended the run"
    else
        fail "$1: a click on Close ($CLICKED_STATE) did not end the run"
        drv click "$pc_dialog" 1
    fi
    finish_setup
}

# The screen during a run: xwatch, a native X client built here from xwatch.cpp, reports every
# window of the installer that is mapped, however briefly (see xwatch.cpp).
XWATCH=$WORK/xwatch
build_xwatch() {
    [ -x "$XWATCH" ] && return 0
    c++ -std=c++17 -O2 -Wall -Wextra -o "$XWATCH" "$E2E_DIR/xwatch.cpp" -lX11 >"$WORK/xwatch.log" 2>&1 ||
        { fail "xwatch not built: $(cat "$WORK/xwatch.log")"; return 1; }
}

# watch_start NAME: from now on, the windows of the program file NAME (Wine names their class
# after it) are recorded; returns once the watch is in place.
watch_start() {
    build_xwatch || return 1
    rm -f "$WORK/watch.out"
    "$XWATCH" -c "$1" >"$WORK/watch.out" 2>&1 </dev/null &
    WATCH_PID=$!
    until grep -q '^ready' "$WORK/watch.out" 2>/dev/null; do
        if ! kill -0 "$WATCH_PID" 2>/dev/null; then
            fail "xwatch did not start: $(cat "$WORK/watch.out")"
            WATCH_PID=
            return 1
        fi
        sleep 0.02
    done
}

# watch_stop: ends the watch. WATCH_SEEN holds one line for each window that was mapped:
# "TITLE" WxH+X+Y, shown for N ms (or "to the end"); empty when nothing was.
watch_stop() {
    WATCH_SEEN=
    [ -n "${WATCH_PID:-}" ] || return 1
    kill -TERM "$WATCH_PID" 2>/dev/null
    wait "$WATCH_PID"
    WATCH_PID=
    WATCH_SEEN=$(awk '
        $1 == "map" { n++; title = $7; for (i = 8; i <= NF; i++) title = title " " $i
                      what[n] = "\"" title "\" " $6 " at " $2 " ms"; left[$3] = n }
        ($1 == "unmap" || $1 == "still") && ($3 in left) {
            shown = $4; sub(/^shown=/, "", shown)
            what[left[$3]] = what[left[$3]] ", shown for " shown " ms" ($1 == "still" ? " (to the end)" : "")
            delete left[$3] }
        END { for (i = 1; i <= n; i++) print what[i] }' "$WORK/watch.out")
}

# watched_run EXE ARGS...: run_setup with the screen watched from the start to the end of the
# run; the windows seen are in WATCH_SEEN.
watched_run() {
    watch_start "$(basename "$1" | tr 'A-Z' 'a-z')"
    run_setup "$@"
    watch_stop
}

# expect_nothing_shown LABEL: a silent run maps no window, not even for a moment.
expect_nothing_shown() {
    if [ -z "$WATCH_SEEN" ]; then
        pass "$1: no window on the screen"
    else
        fail "$1: on the screen: $WATCH_SEEN"
    fi
}

expect_code() {
    want=$1 label=$2
    if [ "$CODE" -eq "$want" ]; then
        pass "$label: exit code $CODE"
    else
        fail "$label: exit code $CODE, expected $want"
    fi
}

# expect_line FILE TEXT LABEL: FILE holds a line that contains TEXT.
expect_line() {
    if grep -qF -- "$2" "$1" 2>/dev/null; then
        pass "$3"
    else
        fail "$3: no \"$2\" in $1: $(cat "$1" 2>/dev/null | tr -d '\r' | head -20)"
    fi
}

finish_test() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
