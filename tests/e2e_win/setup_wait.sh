#!/bin/sh
# setup_wait.sh -- the Setup program under Wine: started and left running by default, waited for
# with -w and with the script's WaitSetup (its exit code then ends a run that installed with 0,
# the installation's own code wins otherwise); a program that cannot be started and a shortcut
# that cannot be made are warnings that stop nothing; a bare name found only under App Paths
# starts from there, never from the installer's folder; and stray switches on a silent command
# line change nothing and show nothing, watched on the screen from the start to the end of each
# run.
. "$(dirname "$0")/lib.sh"

: "${VELKOR_RECORDER:?}"
w() { winpath "$1"; }
make_app "$WORK/app"
cp "$VELKOR_RECORDER" "$WORK/app/recorder.exe"
# The recorder as Setup: it takes three seconds, records its start and ends with 7.
export VELKOR_RECORD VELKOR_RECORD_DELAY=3000 VELKOR_RECORD_EXIT=7
VELKOR_RECORD=$(w "$WORK/record.txt")

# log_has FILE KIND RESULT LABEL: the JSON log holds an action line of KIND with RESULT.
log_has() {
    if python3 - "$1" "$2" "$3" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
sys.exit(0 if any(e["event"] == "action" and e["kind"] == sys.argv[2] and
                  e["result"] == sys.argv[3] for e in events) else 1)
PY
    then pass "$4"; else fail "$4: no $2 $3 in $(cat "$1" 2>/dev/null)"; fi
}

# --- Without -w Setup is started and left running: the installer ends first, with 0.
make_setup "$WORK/setup.exe" "Setup=recorder.exe" "$WORK/app"
rm -f "$WORK/record.txt"
watched_run "$WORK/setup.exe" -s "-d$(w "$WORK/d-nowait")" "-log$(w "$WORK/nowait.json")"
expect_code 0 "Setup not waited for"
expect_nothing_shown "Setup not waited for"
[ -e "$WORK/record.txt" ] && fail "the installer ended after Setup without -w" ||
    pass "the installer ended before Setup did"
log_has "$WORK/nowait.json" Setup started "the log says Setup was started"
tries=0
while [ ! -e "$WORK/record.txt" ] && [ $tries -lt 100 ]; do sleep 0.2; tries=$((tries + 1)); done
[ -e "$WORK/record.txt" ] && pass "Setup ran to its end after the installer" ||
    fail "Setup never ran"

# --- -w and WaitSetup: the installer waits, and Setup's 7 is its exit code.
make_setup "$WORK/waitline.exe" "WaitSetup
Setup=recorder.exe" "$WORK/app"
for how in switch line; do
    rm -f "$WORK/record.txt"
    if [ $how = switch ]; then
        watched_run "$WORK/setup.exe" -s -w "-d$(w "$WORK/d-$how")" "-log$(w "$WORK/$how.json")"
    else
        watched_run "$WORK/waitline.exe" -s "-d$(w "$WORK/d-$how")" "-log$(w "$WORK/$how.json")"
    fi
    expect_code 7 "Setup waited for ($how)"
    expect_nothing_shown "Setup waited for ($how)"
    [ -e "$WORK/record.txt" ] && pass "Setup had ended when the installer did ($how)" ||
        fail "the installer did not wait for Setup ($how)"
    log_has "$WORK/$how.json" Setup waiting "the log records the wait ($how)"
    log_has "$WORK/$how.json" Setup "exit 7" "the log records Setup's code ($how)"
done

# --- The installation's own code wins: a Presetup that cannot be started is a warning (1),
# and Setup still runs; a damaged member (3) keeps Setup from running.
make_setup "$WORK/warned.exe" "WaitSetup
Presetup=no-such-program.exe
Setup=recorder.exe" "$WORK/app"
rm -f "$WORK/record.txt"
watched_run "$WORK/warned.exe" -s "-d$(w "$WORK/d-warned")" "-log$(w "$WORK/warned.json")"
expect_code 1 "a Presetup that cannot start, then Setup with 7"
expect_nothing_shown "a Presetup that cannot start"
[ -e "$WORK/record.txt" ] && pass "Setup ran after the failed Presetup" ||
    fail "the failed Presetup kept Setup from running"
log_has "$WORK/warned.json" Presetup "not found" "the log records the Presetup that was not found"
if python3 - "$WORK/warned.json" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
texts = [e["text"] for e in events if e["event"] == "error" and e["level"] == "warning"]
assert texts == ["Presetup=no-such-program.exe could not be started: File not found"], texts
PY
then pass "the failed Presetup is one warning line with the system's reason"
else fail "warning lines: $(cat "$WORK/warned.json")"; fi

# A shortcut that cannot be made (its folder would be a file) is a warning as well.
desktop="$C_DRIVE/users/$(id -un)/Desktop"
mkdir -p "$desktop" && printf 'x' >"$desktop/blocked"
make_setup "$WORK/shortcut.exe" "WaitSetup
Shortcut=D,readme.txt,blocked
Setup=recorder.exe" "$WORK/app"
rm -f "$WORK/record.txt"
watched_run "$WORK/shortcut.exe" -s "-d$(w "$WORK/d-shortcut")" "-log$(w "$WORK/shortcut.json")"
expect_code 1 "a Shortcut that cannot be made, then Setup with 7"
expect_nothing_shown "a Shortcut that cannot be made"
[ -e "$WORK/record.txt" ] && pass "Setup ran after the failed Shortcut" ||
    fail "the failed Shortcut kept Setup from running"
log_has "$WORK/shortcut.json" Shortcut failed "the log records the Shortcut that failed"

damaged_zip "$WORK/crc.zip"
printf 'WaitSetup\nSetup=recorder.exe\n' | zip -q -z "$WORK/crc.zip"
(cd "$WORK/app" && zip -q "$WORK/crc.zip" recorder.exe)
cat "$VELKOR_MODULE" "$WORK/crc.zip" >"$WORK/crc.exe"
rm -f "$WORK/record.txt"
watched_run "$WORK/crc.exe" -s -y "-d$(w "$WORK/d-crc")"
expect_code 3 "a damaged member with WaitSetup"
[ -e "$WORK/record.txt" ] && fail "Setup ran after a damaged member" || pass "no Setup after a damaged member"

# --- App Paths: a bare name that neither the destination nor the system folders hold. The
# installer's folder holds a program of that name too, which must never be started.
mkdir -p "$WORK/registered" "$WORK/start"
cp "$VELKOR_RECORDER" "$WORK/registered/velkortool.exe"
cp "$VELKOR_RECORDER" "$WORK/start/velkortool.exe"
(cd "$WORK/app" && rm -f recorder.exe)
make_setup "$WORK/start/tool.exe" "WaitSetup
Setup=velkortool.exe from-app-paths" "$WORK/app"
key='Software\Microsoft\Windows\CurrentVersion\App Paths\velkortool.exe'
for root in HKCU HKLM; do
    "$VELKOR_WINE_RUN" reg delete "HKCU\\$key" /f </dev/null >/dev/null 2>&1
    "$VELKOR_WINE_RUN" reg delete "HKLM\\$key" /f </dev/null >/dev/null 2>&1
    "$VELKOR_WINE_RUN" reg add "$root\\$key" /ve /d "$(w "$WORK/registered/velkortool.exe")" /f \
        </dev/null >/dev/null 2>&1 || fail "App Paths entry not made under $root"
    "$VELKOR_WINE_RUN" reg query "$root\\$key" /ve </dev/null >"$WORK/query.txt" 2>&1
    expect_line "$WORK/query.txt" "velkortool.exe" "the App Paths entry reads back under $root"
    rm -f "$WORK/record.txt" "$WORK/record.lf" "$WORK/apppaths.json"
    cd "$WORK/start" || exit 1
    watched_run "$WORK/start/tool.exe" -s "-d$(w "$WORK/d-apppaths-$root")" "-log$(w "$WORK/apppaths.json")"
    cd "$WORK" || exit 1
    expect_code 7 "Setup found under App Paths ($root)"
    [ "$CODE" -eq 7 ] || fail "the App Paths run ($root): $(cat "$WORK/setup.out"); its log: $(cat "$WORK/apppaths.json" 2>&1)"
    expect_nothing_shown "Setup found under App Paths ($root)"
    tr -d '\r' <"$WORK/record.txt" >"$WORK/record.lf"
    expect_line "$WORK/record.lf" "registered\\velkortool.exe" "the registered program started ($root)"
    expect_line "$WORK/record.lf" "from-app-paths" "with its parameters ($root)"
    grep -qF 'start\velkortool.exe' "$WORK/record.lf" &&
        fail "the installer's own folder was searched ($root)" || pass "the installer's folder was left out ($root)"
    log_has "$WORK/apppaths.json" Setup "exit 7" "the log names Setup's code ($root)"
done
# Not registered anywhere: a warning, logged, and still nothing from the installer's folder.
"$VELKOR_WINE_RUN" reg delete "HKLM\\$key" /f </dev/null >/dev/null 2>&1
rm -f "$WORK/record.txt"
cd "$WORK/start" || exit 1
watched_run "$WORK/start/tool.exe" -s "-d$(w "$WORK/d-unregistered")" "-log$(w "$WORK/unregistered.json")"
cd "$WORK" || exit 1
expect_code 1 "an unregistered bare name"
expect_nothing_shown "an unregistered bare name"
[ -e "$WORK/record.txt" ] && fail "a program started for an unregistered name" ||
    pass "nothing started for an unregistered name"
log_has "$WORK/unregistered.json" Setup "not found" "the log says Setup was not found"

# --- Stray switches on a silent command line: ignored, logged, nothing on the screen.
make_setup "$WORK/plain.exe" "" "$WORK/app"
for stray in -s3 /quiet -elx -e -j0 -d=x /D=x --bogus; do
    rm -rf "$WORK/d-stray"
    watched_run "$WORK/plain.exe" -s "$stray" "-d$(w "$WORK/d-stray")" "-log$(w "$WORK/stray.json")"
    expect_code 0 "-s $stray"
    expect_nothing_shown "-s $stray"
    check_app "$WORK/d-stray" "-s $stray"
    if python3 - "$WORK/stray.json" "$stray" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert [(e["switch"], e["result"]) for e in events if e["event"] == "switch"] == [
    (sys.argv[2], "ignored")], events
PY
    then pass "the log names $stray as ignored"; else fail "the log of -s $stray: $(cat "$WORK/stray.json")"; fi
done

finish_test
