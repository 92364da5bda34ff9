#!/bin/sh
# info_lines.sh -- the information window of an installation of many members, which shows their
# lines in batches: when the replace question comes in the middle of the run, every line before
# it is in the window already, and at the end the window holds one line for each member in the
# archive's order, each in its format (the error line of a damaged member bold and dark red,
# every other line plain), as when each line went in alone.
. "$(dirname "$0")/lib.sh"

REPLACE="Confirm file replace"
YES=108
TEXT_AREA=103

# 240 files in the top folder, a stored member whose data were damaged after zipping, then a
# folder of 60 files; one of those is in the destination already.
mkdir -p "$WORK/app/sub" "$WORK/dest/sub"
python3 - "$WORK/app" <<'PY'
import os, sys
for i in range(240):
    open(os.path.join(sys.argv[1], "a%03d.txt" % i), "w").write("top file %d\n" % i)
for i in range(60):
    open(os.path.join(sys.argv[1], "sub", "b%03d.txt" % i), "w").write("sub file %d\n" % i)
open(os.path.join(sys.argv[1], "damaged.txt"), "w").write("K" * 5000)
PY
(cd "$WORK/app" && zip -q -X "$WORK/app.zip" a*.txt && zip -q -0 -X "$WORK/app.zip" damaged.txt &&
    zip -q -r -X "$WORK/app.zip" sub) || fail "zip failed"
python3 - "$WORK/app.zip" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
data[data.index(b'K' * 100) + 50] = ord('L')
open(path, 'wb').write(bytes(data))
PY
cat "$VELKOR_MODULE" "$WORK/app.zip" >"$WORK/setup.exe"
printf 'old text\n' >"$WORK/dest/sub/b030.txt"
touch -d 2001-01-01 "$WORK/dest/sub/b030.txt"

# The lines a run shows, in the archive's order: a status line for each member, the error line
# after the damaged one's; the replaced member's status line comes after its question.
zipinfo -1 "$WORK/app.zip" | python3 -c '
import sys
for name in sys.stdin.read().split():
    shown = name.rstrip("/").replace("/", "\\")
    print("plain auto Extracting " + shown)
    if name == "damaged.txt":
        print("bold 0x0000a0 CRC failed in damaged.txt")
' >"$WORK/expected.txt"
sed '/Extracting sub\\b030.txt/,$d' "$WORK/expected.txt" >"$WORK/expected-before.txt"

# compare_lines SHOWN EXPECTED LABEL
compare_lines() {
    if cmp -s "$1" "$2"; then
        pass "$3: $(wc -l <"$2") lines, in order and format"
    else
        fail "$3: the window differs from what is expected: $(diff "$2" "$1" | head -8)"
    fi
}

start_setup "$WORK/setup.exe"
press_start "$WORK/dest" 1 "many members"
if drv_ok wait "class:#32770:$REPLACE" 60000; then
    drv_ok richlines "$START_DIALOG" $TEXT_AREA && printf '%s\n' "$DRV_OUT" >"$WORK/before.txt"
    compare_lines "$WORK/before.txt" "$WORK/expected-before.txt" "at the replace question"
    x_click "class:#32770:$REPLACE" $YES && drv_ok gone "class:#32770:$REPLACE" 10000
fi
# The damaged member: the summary box, then Close mode with every line.
if drv_ok wait "class:#32770:Error" 60000; then
    drv_ok answer "class:#32770:Error" ok
fi
if drv_ok waittext "$START_DIALOG" 1 Close 30000; then
    drv_ok richlines "$START_DIALOG" $TEXT_AREA && printf '%s\n' "$DRV_OUT" >"$WORK/after.txt"
    compare_lines "$WORK/after.txt" "$WORK/expected.txt" "in Close mode"
fi
press_close "many members"
expect_code 3 "many members"
[ "$(cat "$WORK/dest/sub/b030.txt" 2>/dev/null)" = "sub file 30" ] &&
    pass "the existing file was replaced" || fail "sub/b030.txt: $(cat "$WORK/dest/sub/b030.txt")"
count=$(find "$WORK/dest" -type f | wc -l)
[ "$count" -eq 300 ] && pass "300 files installed" || fail "$count files installed, not 300"

finish_test
