#!/bin/sh
# unattended.sh -- runs that nobody watches and runs that a person works with the mouse: a silent
# install maps no window from its start to its exit; -y answers every question (replace, a
# missing password, the temporary folder), shows no box and no Close mode and always ends by
# itself, also with no display at all; the help switches show the switches and install nothing,
# an unknown switch is ignored; Close works with a click after an error exit and opens with the log
# unselected; a long licence scrolls; a scaled translated dialog stays centred.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/x_input.sh"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
make_app "$WORK/app"
w() { winpath "$1"; }

# Archives made with zip; the damaged, cut and encrypted ones with Python's zipfile.
# zip makes no archive of nothing: the empty one (no member, only the end record) is Python's.
python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').close()" "$WORK/empty.zip"
cat "$VELKOR_MODULE" "$WORK/empty.zip" >"$WORK/empty.exe"
make_setup "$WORK/app.exe" "" "$WORK/app"
make_setup "$WORK/keep.exe" "Overwrite=2" "$WORK/app"
python3 - "$WORK" <<'PY'
import sys, zipfile
work = sys.argv[1]
with zipfile.ZipFile(work + "/crc.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("good.txt", "good\n")
    z.writestr("damaged.txt", "K" * 5000)
data = bytearray(open(work + "/crc.zip", "rb").read())
data[data.index(b"K" * 100) + 50] = ord("L")
open(work + "/crc.zip", "wb").write(bytes(data))
with zipfile.ZipFile(work + "/cut.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("cut.txt", "c\n")
open(work + "/cut.zip", "wb").write(open(work + "/cut.zip", "rb").read()[:-10])
PY
cat "$VELKOR_MODULE" "$WORK/crc.zip" >"$WORK/crc.exe"
cat "$VELKOR_MODULE" "$WORK/cut.zip" >"$WORK/cut.exe"
mkdir -p "$WORK/secret"
printf 'secret\n' >"$WORK/secret/secret.txt"
printf 'open\n' >"$WORK/secret/open.txt"
(cd "$WORK/secret" && zip -q -P pass123 "$WORK/secret.zip" secret.txt && zip -q "$WORK/secret.zip" open.txt)
cat "$VELKOR_MODULE" "$WORK/secret.zip" >"$WORK/secret.exe"

# --- Silent shows nothing, watched from the start to the exit.
watched_run "$WORK/empty.exe" -s "-d$(w "$WORK/s-empty")"
# Nothing to extract is a warning.
expect_code 1 "silent, empty archive"
expect_nothing_shown "silent, empty archive"
watched_run "$WORK/app.exe" -s "-d$(w "$WORK/s-app")"
expect_code 0 "silent install"
expect_nothing_shown "silent install"
check_app "$WORK/s-app" "silent install"
make_setup "$WORK/script-silent.exe" 'Silent=1
Title=Scripted silence' "$WORK/app"
watched_run "$WORK/script-silent.exe" "-d$(w "$WORK/s-script")"
expect_code 0 "Silent=1 in the script"
expect_nothing_shown "Silent=1 in the script"

# A declined licence ends the run without the start dialog ever showing.
make_setup "$WORK/licensed.exe" 'License=Velkor licence terms
{
The only clause.
}' "$WORK/app"
watch_start licensed.exe
start_setup "$WORK/licensed.exe" "-d$(w "$WORK/declined")"
x_click "Velkor licence terms" 2 "licence declined"
finish_setup
watch_stop
expect_code 255 "licence declined with a click"
case $WATCH_SEEN in
    *"$START_DIALOG"*) fail "the start dialog showed after the licence was declined: $WATCH_SEEN" ;;
    *"Velkor licence terms"*) pass "only the licence dialog showed" ;;
    *) fail "the licence dialog was not seen: $WATCH_SEEN" ;;
esac
[ -e "$WORK/declined" ] && fail "the declined licence installed"

# --- -y: every question answered, nothing waits.
# A second install over the first replaces the files without asking.
printf 'changed by the user\n' >"$WORK/s-app/readme.txt"
watched_run "$WORK/app.exe" -s -y "-d$(w "$WORK/s-app")"
expect_code 0 "-s -y over an earlier install"
expect_nothing_shown "-s -y over an earlier install"
[ "$(cat "$WORK/s-app/readme.txt")" = "readme text" ] && pass "-y replaced the existing file" ||
    fail "-y left the existing file: $(cat "$WORK/s-app/readme.txt")"
# The script's Overwrite=2 still keeps what is there.
printf 'kept by the user\n' >"$WORK/s-app/readme.txt"
watched_run "$WORK/keep.exe" -s -y "-d$(w "$WORK/s-app")"
expect_code 0 "-s -y with Overwrite=2"
[ "$(cat "$WORK/s-app/readme.txt")" = "kept by the user" ] && pass "Overwrite=2 kept the file despite -y" ||
    fail "Overwrite=2 with -y replaced the file"
# -y alone: the dialog shows, installs by itself, asks nothing and closes.
printf 'changed again\n' >"$WORK/s-app/readme.txt"
watched_run "$WORK/app.exe" -y "-d$(w "$WORK/s-app")"
expect_code 0 "-y with the dialog"
case $WATCH_SEEN in
    *"Confirm file replace"*) fail "-y asked to replace a file" ;;
    *"$START_DIALOG"*) pass "-y showed the start dialog, which went on by itself" ;;
    *) fail "-y without -s showed no start dialog: $WATCH_SEEN" ;;
esac
[ "$(cat "$WORK/s-app/readme.txt")" = "readme text" ] && pass "-y with the dialog replaced the file" ||
    fail "-y with the dialog left the file"

# A damaged member and a cut archive end by themselves with their codes and show nothing.
watched_run "$WORK/crc.exe" -s -y "-d$(w "$WORK/y-crc")"
expect_code 3 "-s -y, a damaged member"
expect_nothing_shown "-s -y, a damaged member"
[ -f "$WORK/y-crc/good.txt" ] && pass "-s -y installed the sound member" || fail "-s -y lost the sound member"
watched_run "$WORK/cut.exe" -s -y "-d$(w "$WORK/y-cut")"
expect_code 6 "-s -y, a cut archive"
expect_nothing_shown "-s -y, a cut archive"

# A missing password fails the member as a wrong one would; the others are installed.
watched_run "$WORK/secret.exe" -s -y "-d$(w "$WORK/y-nopass")"
[ "$CODE" -ne 0 ] && [ "$CODE" -ne 255 ] && pass "-s -y without a password: exit code $CODE" ||
    fail "-s -y without a password: exit code $CODE"
expect_nothing_shown "-s -y without a password"
[ -f "$WORK/y-nopass/open.txt" ] && [ ! -s "$WORK/y-nopass/secret.txt" ] &&
    pass "the encrypted member failed, the open one was installed" ||
    fail "without a password: $(ls "$WORK/y-nopass" 2>&1)"
watched_run "$WORK/secret.exe" -s -y -ppass123 "-d$(w "$WORK/y-pass")"
expect_code 0 "-s -y with the password"
[ "$(cat "$WORK/y-pass/secret.txt" 2>/dev/null)" = secret ] && pass "-p decrypted the member" ||
    fail "-p did not decrypt the member"

# The TempMode question is answered yes.
make_setup "$WORK/temp.exe" 'TempMode=Install into a temporary folder?@Velkor temp question' "$WORK/app"
watched_run "$WORK/temp.exe" -y
expect_code 0 "-y with a TempMode question"
case $WATCH_SEEN in
    *"Velkor temp question"*) fail "-y asked the TempMode question" ;;
    *) pass "-y asked no TempMode question" ;;
esac

# No display at all: a silent run needs no window, with or without -y, as long as nothing must
# be asked or shown.
(unset DISPLAY; cd "$WORK" && timeout -k 5 "$RUN_LIMIT" "$VELKOR_WINE_RUN" "$WORK/app.exe" -s -y \
    "-d$(w "$WORK/nodisplay")" >"$WORK/nodisplay.out" 2>&1 </dev/null)
CODE=$?
expect_code 0 "-s -y with no display"
check_app "$WORK/nodisplay" "-s -y with no display"
(unset DISPLAY; cd "$WORK" && timeout -k 5 "$RUN_LIMIT" "$VELKOR_WINE_RUN" "$WORK/app.exe" -s \
    "-d$(w "$WORK/nodisplay2")" >"$WORK/nodisplay2.out" 2>&1 </dev/null)
CODE=$?
expect_code 0 "-s with no display and no -y"
check_app "$WORK/nodisplay2" "-s with no display and no -y"

# --- The help switches: the switches in a box, nothing installed.
for switch in '-?' '/?' -h --help; do
    rm -rf "$WORK/help-dest"
    mkdir -p "$WORK/help-start"
    cd "$WORK/help-start" || exit 1
    start_setup "$WORK/app.exe" "$switch" "-d$(w "$WORK/help-dest")"
    want=0
    if drv_ok wait "class:#32770:Velkor SFX" 30000; then
        drv_ok controls "class:#32770:Velkor SFX"
        printf '%s\n' "$DRV_OUT" >"$WORK/help.txt"
        expect_line "$WORK/help.txt" "unattended" "$switch: the box lists -y"
        # The box's text as drawn: no line broken by the box itself, every description in one
        # column ("width W widest X lines DRAWN GIVEN columns C...").
        "$VELKOR_WINE_RUN" "$VELKOR_UIWHERE" "class:#32770:Velkor SFX" 65535 30000 layout \
            </dev/null >"$WORK/layout.txt" 2>&1
        # shellcheck disable=SC2046
        set -- $(tr -d '\r' <"$WORK/layout.txt")
        if [ "${1:-}" = width ] && [ $# -eq 9 ] && [ "$6" -eq "$7" ] && [ "$4" -le "$2" ]; then
            pass "$switch: a table of one column that the box draws unbroken ($*)"
        else
            fail "$switch: the switches box is laid out as: $*"
        fi
        x_key "class:#32770:Velkor SFX" Return "$switch"
    fi
    finish_setup
    cd "$WORK" || exit 1
    expect_code $want "$switch"
    left=$(ls -A "$WORK/help-start")
    [ ! -e "$WORK/help-dest" ] && [ -z "$left" ] && pass "$switch installed nothing" ||
        fail "$switch installed: $(ls -A "$WORK/help-dest" 2>&1) / $left"
done
# An unknown switch is ignored: -y installs as without it and shows nothing.
watched_run "$WORK/app.exe" -y -s --bogus "-d$(w "$WORK/help-dest")"
expect_code 0 "-s -y with an unknown switch"
expect_nothing_shown "-s -y with an unknown switch"
check_app "$WORK/help-dest" "-s -y with an unknown switch"

# --- The mouse. After an error exit (a cut archive) the summary box is answered with a key;
# the Close button is enabled and a click on it ends the run.
start_setup "$WORK/cut.exe" -s "-d$(w "$WORK/click-cut")"
x_key "class:#32770:Error" Return "the summary box of a cut archive"
if drv_ok waittext "$START_DIALOG" 1 Close 30000; then
    drv_ok controls "$START_DIALOG"
    printf '%s\n' "$DRV_OUT" >"$WORK/cut-controls.txt"
    expect_line "$WORK/cut-controls.txt" "$(printf '1\tButton\tenabled\tvisible\tClose')" "Close enabled after an error exit"
    x_click "$START_DIALOG" 1 "Close after an error exit"
fi
finish_setup
expect_code 6 "Close clicked after an error exit"

# Close mode at level 1 opens with nothing selected; the summary box is answered with a key,
# Close with a click.
start_setup "$WORK/crc.exe" -s "-d$(w "$WORK/click-crc")"
x_key "class:#32770:Error" Return "the summary box"
if drv_ok waittext "$START_DIALOG" 1 Close 30000; then
    sleep 0.5
    "$VELKOR_WINE_RUN" "$VELKOR_UIWHERE" "$START_DIALOG" 103 30000 sel </dev/null >"$WORK/sel.txt" 2>&1
    set -- $(tr -d '\r' <"$WORK/sel.txt")
    [ "${1:-x}" = "${2:-y}" ] && pass "Close mode opens unselected ($1 $2)" ||
        fail "Close mode opens with $* selected"
    x_click "$START_DIALOG" 1 "Close after a damaged member"
fi
finish_setup
expect_code 3 "Close clicked after a damaged member"

# A licence of 60 clauses has a vertical scroll bar that scrolls; Accept and Install are
# clicked, then Cancel in a second run.
clauses=$(i=1; while [ $i -le 60 ]; do printf '%d. Clause number %d of the licence.\n' $i $i; i=$((i + 1)); done)
make_setup "$WORK/long.exe" "License=Velkor long licence
{
$clauses
}" "$WORK/app"
start_setup "$WORK/long.exe"
if x_where "Velkor long licence" 101; then
    "$VELKOR_WINE_RUN" "$VELKOR_UIWHERE" "Velkor long licence" 101 30000 style </dev/null >"$WORK/style.txt" 2>&1
    style=$(tr -d '\r' <"$WORK/style.txt")
    [ $((0x$style & 0x00200000)) -ne 0 ] && pass "the licence has a vertical scroll bar" ||
        fail "the licence has no vertical scroll bar (style $style)"
    # The scroll bar's lower arrow: the control's right edge, near its bottom.
    set -- $where
    "$VELKOR_WINE_RUN" "$VELKOR_UIDRIVER" shot "Velkor long licence" "$WORK/long.bmp" >/dev/null 2>&1 </dev/null
    x_click "Velkor long licence" 101 "licence text" # gives it the focus
    xdotool key Next Next
    sleep 0.5
    "$VELKOR_WINE_RUN" "$VELKOR_UIWHERE" "Velkor long licence" 101 30000 top </dev/null >"$WORK/top.txt" 2>&1
    top=$(tr -d '\r' <"$WORK/top.txt")
    [ "${top:-0}" -gt 0 ] && pass "the licence scrolled to line $top" || fail "the licence did not scroll ($top)"
    x_click "Velkor long licence" 1 "Accept"
    x_click "$START_DIALOG" 2 "Cancel"
fi
finish_setup
expect_code 255 "long licence accepted, then Cancel clicked"

# A translation that makes the dialog 10 % wider keeps it centred on the screen.
(cd "$WORK/app" && zip -q -r -X "$WORK/de.zip" .)
python3 "$ROOT/tools/make-message-block.py" "$ROOT/translations/de.txt" --module "$VELKOR_MODULE" \
    -o "$WORK/de.exe" >/dev/null && cat "$WORK/de.zip" >>"$WORK/de.exe"
start_setup "$WORK/de.exe"
if x_where "Velkor selbstentpackendes Archiv" 0; then
    set -- $where
    "$VELKOR_WINE_RUN" "$VELKOR_UIWHERE" "Velkor selbstentpackendes Archiv" 0 30000 screen </dev/null >"$WORK/screen.txt" 2>&1
    set -- "$@" $(tr -d '\r' <"$WORK/screen.txt")
    dx=$(($1 - $3 / 2)) dy=$(($2 - $4 / 2))
    [ ${dx#-} -le 2 ] && [ ${dy#-} -le 2 ] && pass "the German dialog is centred ($1,$2 on $3x$4)" ||
        fail "the German dialog's centre is at $1,$2 on a $3x$4 screen"
    x_click "Velkor selbstentpackendes Archiv" 2 "Abbrechen"
fi
finish_setup
expect_code 255 "German dialog cancelled with a click"

finish_test
