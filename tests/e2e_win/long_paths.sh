#!/bin/sh
# long_paths.sh -- a tree whose full paths reach 1,000 characters under Wine: it installs, a
# second installer replaces its files, Delete removes a file and a folder at that depth, and -l
# lists the deepest member by its whole name.
. "$(dirname "$0")/lib.sh"

DEST="$WORK/inst"
mkdir -p "$DEST" "$WORK/run"
cd "$WORK/run" || exit 1

# The member names that make a full path of exactly 1,000 characters below the destination:
# steps of 120 characters, then the file name taking what is left.
base=$(winpath "$DEST")
room=$((1000 - ${#base} - 1))
steps=""
while [ $((${#steps} + 121 + 20)) -le "$room" ]; do
    steps="$steps$(printf '%0120d' 0 | tr 0 "$(printf '%s' "abcdefgh" | cut -c$((${#steps} / 121 % 8 + 1)))")/"
done
last=$((room - ${#steps} - 4))
name="$steps$(printf '%0*d' "$last" 0 | tr 0 f).txt"
[ ${#name} -eq "$room" ] || fail "member name of ${#name} characters, expected $room"
winname=$(printf '%s' "$name" | tr / '\\')
folder=${name%/*}

# make_tree DIR TEXT: the deep file with TEXT, a file beside it, and one at the top.
make_tree() {
    mkdir -p "$1/$folder"
    printf '%s\n' "$2" >"$1/$name"
    printf 'beside\n' >"$1/$folder/beside.txt"
    printf 'top\n' >"$1/top.txt"
}

make_tree "$WORK/first" first
make_setup "$WORK/first.exe" 'Overwrite=1' "$WORK/first" || fail "first installer not built"
run_setup "$WORK/first.exe" -s "-d$base"
expect_code 0 "the 1,000-character tree installs"
[ "$(cat "$DEST/$name" 2>/dev/null)" = first ] &&
    pass "the deepest file holds its data" || fail "no deepest file at 1,000 characters"
[ -f "$DEST/$folder/beside.txt" ] || fail "the file beside the deepest one is missing"

make_tree "$WORK/second" second
make_setup "$WORK/second.exe" 'Overwrite=1' "$WORK/second" || fail "second installer not built"
run_setup "$WORK/second.exe" -s "-d$base"
expect_code 0 "the replacing installer"
[ "$(cat "$DEST/$name" 2>/dev/null)" = second ] &&
    pass "the deepest file is replaced" || fail "the deepest file was not replaced"
left=$(cd "$DEST" && find . -name '*.tmp')
[ -z "$left" ] && pass "no temporary file left" || fail "temporary files left: $left"

# Delete with the deep file's whole name, and with the top folder of another deep tree, whose
# removal walks it to the bottom.
mkdir -p "$DEST/old/$folder"
printf 'old\n' >"$DEST/old/$name"
before=$(cd "$DEST" && find . | sort)
mkdir -p "$WORK/third"
printf 'third\n' >"$WORK/third/third.txt"
# zip cuts a comment line at 256 characters: the script goes in through Python's zipfile.
(cd "$WORK/third" && zip -q -X "$WORK/third.zip" third.txt) || fail "third archive not made"
python3 - "$WORK/third.zip" "Delete=$winname" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'a') as z:
    z.comment = (sys.argv[2] + '\r\nDelete=old\r\n').encode()
PY
cat "$VELKOR_MODULE" "$WORK/third.zip" >"$WORK/third.exe"
run_setup "$WORK/third.exe" -s "-d$base"
expect_code 0 "the deleting installer"
(cd "$DEST" && find . | sort) >"$WORK/after.txt"
printf '%s\n' "$before" | grep -v -e '^\./old' -e "^\./$name\$" | { cat; echo ./third.txt; } |
    sort >"$WORK/expected.txt"
if cmp -s "$WORK/after.txt" "$WORK/expected.txt"; then
    pass "Delete removed the deep file and the deep folder, nothing else"
else
    fail "after Delete: $(diff "$WORK/expected.txt" "$WORK/after.txt" | cut -c1-60 | head -5; diff "$WORK/expected.txt" "$WORK/after.txt" | sed -n "s|.*/||p")"
fi

run_setup "$WORK/second.exe" -l
expect_code 0 "-l"
expect_line "$WORK/setup.out" "$winname" "-l lists the deepest member by its whole name"

finish_test
