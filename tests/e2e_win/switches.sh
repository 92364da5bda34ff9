#!/bin/sh
# switches.sh -- the module's switches that do not install or that check first, under Wine: -l
# and -t on standard output, --version, -v and the script's Verify line against a damaged
# archive, and the -log file read with Python's JSON parser.
. "$(dirname "$0")/lib.sh"

version=$(sed -n 's/^set(VELKOR_VERSION \(.*\))$/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
APP="$WORK/app"
make_app "$APP"
mkdir -p "$WORK/run"
cd "$WORK/run" || exit 1

make_setup "$WORK/setup.exe" "" "$APP" || fail "installer not built"
run_setup "$WORK/setup.exe" --version
expect_code 0 "--version"
expect_line "$WORK/setup.out" "velkor-sfx $version" "--version gives the build's version"

run_setup "$WORK/setup.exe" -l
expect_code 0 "-l"
expect_line "$WORK/setup.out" "Method" "-l heading"
expect_line "$WORK/setup.out" "sub\\nested.txt" "-l names the member in a folder"
expect_line "$WORK/setup.out" "4 members, 32 bytes" "-l summary"
run_setup "$WORK/setup.exe" -t
expect_code 0 "-t on a sound archive"
expect_line "$WORK/setup.out" "OK      readme.txt" "-t line"
expect_line "$WORK/setup.out" "All 3 files passed" "-t summary"
if [ -n "$(ls "$WORK/run")" ]; then fail "-l or -t wrote into the start folder"; fi

# run_answering EXE ARGS...: a silent run whose error box and Close mode are answered.
run_answering() {
    start_setup "$@"
    answer_until_done
}

# damage FILE: one byte of readme.txt's stored data changed.
damage() {
    python3 - "$1" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
where = data.rindex(b"readme text")
data[where] ^= 0x20
open(sys.argv[1], "wb").write(data)
PY
}
make_stored_setup() {
    rm -f "$WORK/stored.zip"
    if [ -n "$2" ]; then printf '%s\n' "$2" >"$WORK/comment.txt"; else : >"$WORK/comment.txt"; fi
    (cd "$APP" && zip -q -0 -r -X "$WORK/stored.zip" .) || return 1
    [ -z "$2" ] || zip -q -z "$WORK/stored.zip" <"$WORK/comment.txt" || return 1
    cat "$VELKOR_MODULE" "$WORK/stored.zip" >"$1"
}
make_stored_setup "$WORK/damaged.exe" "" && damage "$WORK/damaged.exe"
run_setup "$WORK/damaged.exe" -t
expect_code 3 "-t on a damaged member"
expect_line "$WORK/setup.out" "FAILED  readme.txt" "-t names the damaged member"

for how in switch line; do
    if [ $how = switch ]; then
        make_stored_setup "$WORK/damaged.exe" "" && damage "$WORK/damaged.exe"
        run_answering "$WORK/damaged.exe" -s -v "-d$(winpath "$WORK/verify-$how")"
    else
        make_stored_setup "$WORK/damaged.exe" "Verify" && damage "$WORK/damaged.exe"
        run_answering "$WORK/damaged.exe" -s "-d$(winpath "$WORK/verify-$how")"
    fi
    expect_code 3 "Verify ($how) on a damaged archive"
    if [ -e "$WORK/verify-$how" ]; then
        fail "Verify ($how): the destination was created"
    else
        pass "Verify ($how): nothing created"
    fi
done

# The log of an installation and of a test, every line read as JSON.
make_setup "$WORK/setup.exe" "Verify
Delete=*.old" "$APP"
mkdir -p "$WORK/logged" && printf 'old' >"$WORK/logged/stale.old"
run_setup "$WORK/setup.exe" -s "-d$(winpath "$WORK/logged")" "-log$(winpath "$WORK/install.json")"
expect_code 0 "-log install"
check_app "$WORK/logged" "-log install"
if [ -e "$WORK/logged/stale.old" ]; then fail "-log install: Delete left stale.old"; fi
if python3 - "$WORK/install.json" "$version" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert events[0]["event"] == "start" and events[0]["version"] == sys.argv[2], events[0]
assert events[0]["module"].endswith("setup.exe"), events[0]
members = {e["name"]: e["result"] for e in events if e["event"] == "member"}
assert members == {"readme.txt": "extracted", "app.dat": "extracted", "sub": "extracted",
                   "sub\\nested.txt": "extracted"}, members
actions = [(e["kind"], e["target"], e["result"]) for e in events if e["event"] == "action"]
assert actions == [("Verify", events[0]["module"], "passed"), ("Delete", "*.old", "done")], actions
end = events[-1]
assert end["event"] == "end" and end["exit_code"] == 0 and end["files"] == 3, end
PY
then pass "-log lines parse and hold the run"; else fail "-log content"; fi
make_stored_setup "$WORK/damaged.exe" "" && damage "$WORK/damaged.exe"
run_setup "$WORK/damaged.exe" -t "-log$(winpath "$WORK/test.json")"
if python3 - "$WORK/test.json" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
failed = [e for e in events if e["event"] == "member" and e["result"] == "failed"]
assert [e["name"] for e in failed] == ["readme.txt"], failed
assert failed[0]["message"] == "CRC failed in readme.txt", failed
assert [e["text"] for e in events if e["event"] == "error"] == ["CRC failed in readme.txt"]
assert events[-1]["exit_code"] == 3, events[-1]
PY
then pass "-log of a failed test"; else fail "-log of a failed test"; fi

finish_test
