# lib.sh -- shared steps of the end-to-end runs of the Windows installer under Wine: building an
# installer the way its users do, starting it, working its windows through uidriver, checking.
# Sourced by the test scripts; ctest passes the paths in the environment (see CMakeLists.txt).
set -u

: "${VELKOR_MODULE:?}" "${VELKOR_UIDRIVER:?}" "${VELKOR_WINE_RUN:?}" "${WINEPREFIX:?}"
export WINEPREFIX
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
    wineserver -k >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT
# The prefix, its services and the desktop process start here, with descriptors that lead
# nowhere, so that no later command's output stays open through them.
"$VELKOR_WINE_RUN" "$VELKOR_UIDRIVER" list </dev/null >/dev/null 2>&1
# There is no window manager on the private X server: Wine draws the frames and captions itself,
# as Windows would, so that pictures show them.
"$VELKOR_WINE_RUN" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1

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

check_app() {
    dest=$1 label=$2
    if [ -f "$dest/readme.txt" ] && [ -f "$dest/app.dat" ] &&
        [ "$(cat "$dest/sub/nested.txt" 2>/dev/null)" = nested ]; then
        pass "$label: files installed in $dest"
    else
        fail "$label: files missing in $dest"
    fi
}

# drv ARGS...: one driver command; its output is kept in DRV_OUT and its exit code returned.
# The output goes through a file, not a pipe: a Wine service started by the command inherits
# its descriptors and would hold a pipe open long after the command ended.
drv() {
    "$VELKOR_WINE_RUN" "$VELKOR_UIDRIVER" "$@" >"$WORK/drv.out" 2>&1 </dev/null
    code=$?
    DRV_OUT=$(tr -d '\r' <"$WORK/drv.out")
    return $code
}

# drv_ok ARGS...: a driver command that has to succeed.
drv_ok() {
    drv "$@"
    code=$?
    if [ "$code" -ne 0 ]; then
        fail "uidriver $* -> $code: $DRV_OUT"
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
