#!/bin/sh
# prompts.sh -- the questions asked while extracting, answered through their dialogs: every
# answer of the replace question (the rename dialog cancelled, left empty, cut to 79
# characters), the file details it shows (a 5 GiB file at full size), and the password
# question answered, left empty and cancelled, or answered by -p without any dialog, right or
# wrong.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/question_steps.sh"

RENAME="Rename"
# Ids of the replace dialog's fields and buttons.
NAME=101 OLD_SIZE=104 NEW_SIZE=105 OLD_TIME=106 NEW_TIME=107
YES=108 NO=109 RENAME_BUTTON=110 YES_ALL=111 NO_ALL=112 CANCEL=113
LONG=$(printf 'l%.0s' $(seq 1 86)).txt

w() { winpath "$1"; }

# shot NAME: a picture of the dialog in DLG when PROMPT_SHOTS names a folder for them.
shot() {
    [ -n "${PROMPT_SHOTS:-}" ] || return 0
    mkdir -p "$PROMPT_SHOTS"
    drv_ok shot "$DLG" "$WORK/$1.bmp" && convert "$WORK/$1.bmp" "$PROMPT_SHOTS/$1.png"
}

# field ID TEXT LABEL: a control of DLG reads TEXT.
field() {
    drv_ok text "$DLG" "$1"
    if [ "$DRV_OUT" = "$2" ]; then pass "$3"; else fail "$3: \"$DRV_OUT\", expected \"$2\""; fi
}

# field_has ID TEXT LABEL: a control of DLG contains TEXT.
field_has() {
    drv_ok text "$DLG" "$1"
    case $DRV_OUT in
        *"$2"*) pass "$3" ;;
        *) fail "$3: \"$DRV_OUT\" has no \"$2\"" ;;
    esac
}

# The new files, with a known time; the old ones at the destination are older and shorter.
mkdir -p "$WORK/app"
for n in one two three; do printf 'new %s content\n' $n >"$WORK/app/$n.txt"; done
printf 'new long\n' >"$WORK/app/$LONG"
touch -d '2021-06-15 10:20:00' "$WORK/app"/*
(cd "$WORK/app" && zip -q -X "$WORK/app.zip" one.txt two.txt three.txt "$LONG")
cat "$VELKOR_MODULE" "$WORK/app.zip" >"$WORK/app.exe"

# old DEST NAME...: the old files in DEST.
old() {
    old_dest=$1
    shift
    rm -rf "$old_dest"
    mkdir -p "$old_dest"
    for n in "$@"; do
        printf 'old\n' >"$old_dest/$n"
        touch -d '2019-01-02 03:04:00' "$old_dest/$n"
    done
}

# Yes, No, and Rename: cancelled, left empty, given a name, accepted unchanged.
D=$WORK/answers
old "$D" one.txt two.txt three.txt "$LONG"
chmod a-w "$D/one.txt"
start_setup "$WORK/app.exe" -s2 "-d$(w "$D")"
if dialog "$REPLACE" "first question"; then
    shot replace-dialog
    field $NAME one.txt "the name shown"
    field $OLD_SIZE "4 bytes" "the old size"
    field $NEW_SIZE "16 bytes" "the new size"
    field_has $OLD_TIME "modified on " "the old time"
    field_has $OLD_TIME 2019 "the old date"
    field_has $NEW_TIME 2021 "the new date"
    press $YES
fi
dialog "$REPLACE" "second question" && field $NAME two.txt "second name" && press $NO
if dialog "$REPLACE" "third question" && field $NAME three.txt "third name" && press $RENAME_BUTTON; then
    if dialog "$RENAME" "rename"; then
        shot rename-dialog
        field 101 three.txt "the old name in the rename dialog"
        field 102 three.txt "the new name proposed"
        press 2
    fi
    dialog "$REPLACE" "after a cancelled rename" && field $NAME three.txt "the same file again" &&
        press $RENAME_BUTTON
    dialog "$RENAME" "rename" && drv_ok type "$DLG" 102 "" && press 1
    dialog "$REPLACE" "after an empty name" && field $NAME three.txt "the same file after an empty name" &&
        press $RENAME_BUTTON
    dialog "$RENAME" "rename" && drv_ok type "$DLG" 102 three-renamed.txt && press 1
fi
dialog "$REPLACE" "long name" && press $RENAME_BUTTON
dialog "$RENAME" "rename of the long name" && press 1
finish_unasked "answers"
expect_code 0 "answers"
content "$D/one.txt" "new one content" "Yes replaced the read-only file"
content "$D/two.txt" "old" "No kept the file"
content "$D/three.txt" "old" "Rename kept the old file"
content "$D/three-renamed.txt" "new three content" "Rename extracted under the new name"
content "$D/$(printf '%s' "$LONG" | cut -c1-79)" "new long" "the long name cut to 79 characters"

# Yes to All: every later file replaced without a question, read-only ones too.
D=$WORK/all
old "$D" one.txt two.txt three.txt "$LONG"
chmod a-w "$D/two.txt" "$D/three.txt"
start_setup "$WORK/app.exe" -s2 "-d$(w "$D")"
dialog "$REPLACE" "Yes to All" && press $YES_ALL
finish_unasked "Yes to All"
expect_code 0 "Yes to All"
for n in one two three; do content "$D/$n.txt" "new $n content" "Yes to All replaced $n.txt"; done

# No to All, on a 5 GiB file shown at its full size: nothing is replaced, nothing more asked.
D=$WORK/none
old "$D" two.txt three.txt "$LONG"
truncate -s 5G "$D/one.txt"
start_setup "$WORK/app.exe" -s2 "-d$(w "$D")"
if dialog "$REPLACE" "No to All"; then
    field $OLD_SIZE "5,368,709,120 bytes" "a 5 GiB file at full size"
    press $NO_ALL
fi
finish_unasked "No to All"
expect_code 0 "No to All"
[ "$(stat -c %s "$D/one.txt")" = 5368709120 ] && pass "No to All kept the big file" ||
    fail "No to All changed the big file"
content "$D/three.txt" "old" "No to All kept three.txt"

# Cancel, by the button and by the close box: the run ends with 255 before the later members.
for how in button closebox; do
    D=$WORK/cancel-$how
    old "$D" one.txt
    start_setup "$WORK/app.exe" -s2 "-d$(w "$D")"
    if dialog "$REPLACE" "Cancel ($how)"; then
        if [ $how = button ]; then press $CANCEL; else drv_ok answer "$DLG" cancel; fi
    fi
    finish_unasked "Cancel ($how)"
    expect_code 255 "Cancel ($how)"
    content "$D/one.txt" "old" "Cancel ($how) kept the file"
    [ -e "$D/two.txt" ] && fail "Cancel ($how): extraction went on" || pass "Cancel ($how) stopped"
done

# box_says LABEL TEXT: the summary box read TEXT.
box_says() {
    if [ "$BOX_TEXT" = "$2" ]; then pass "$1: the box says \"$2\""; else fail "$1: the box says \"$BOX_TEXT\""; fi
}
PROBABLY_WRONG="Encrypted files could not be unpacked: the password is probably wrong.
Please retry the installation with the right password"

# Two encrypted members: the password typed once serves both.
mkdir -p "$WORK/secret"
printf 'first secret\n' >"$WORK/secret/a.txt"
printf 'second secret\n' >"$WORK/secret/b.txt"
(cd "$WORK/secret" && zip -q -X -P sesame "$WORK/secret.zip" a.txt b.txt)
cat "$VELKOR_MODULE" "$WORK/secret.zip" >"$WORK/secret.exe"

D=$WORK/pw-ok
start_setup "$WORK/secret.exe" -s2 "-d$(w "$D")"
if dialog "$PASSWORD" "password"; then
    shot password-dialog
    field 102 a.txt "the member named in the password question"
    drv_ok type "$DLG" 101 sesame
    press 1
fi
finish_unasked "password typed"
expect_code 0 "password typed"
content "$D/a.txt" "first secret" "first member decrypted"
content "$D/b.txt" "second secret" "second member decrypted with the same password"

# A mistyped password is asked for again, for the same member; the right one then opens both.
D=$WORK/pw-again
start_setup "$WORK/secret.exe" -s2 "-d$(w "$D")"
if dialog "$PASSWORD" "mistyped password"; then
    drv_ok type "$DLG" 101 sesmae
    press 1
fi
if dialog "$PASSWORD" "mistyped password asked again"; then
    field 102 a.txt "asked again for the same member"
    x_key "$DLG" s e s a m e Return  # typed at the keyboard, the field has the focus
    drv_ok gone "$DLG" 10000
fi
finish_unasked "password typed again"
expect_code 0 "password typed again"
content "$D/a.txt" "first secret" "first member decrypted by the second answer"
content "$D/b.txt" "second secret" "second member decrypted with it"

# An empty field is no cancel: the run goes on to its error lines, and the members it could not
# open are not asked for again.
D=$WORK/pw-empty
start_setup "$WORK/secret.exe" -s2 "-d$(w "$D")"
dialog "$PASSWORD" "empty password" && press 1
drv wait "class:#32770:$PASSWORD" 3000 && fail "empty password: asked again"
finish_after_error "empty password" "Wrong password for a.txt"
[ "$CODE" -ne 0 ] && [ "$CODE" -ne 255 ] && pass "empty password: an error, not a cancel ($CODE)" ||
    fail "empty password: exit code $CODE"
[ -e "$D/a.txt" ] || [ -e "$D/b.txt" ] && fail "empty password: files written" ||
    pass "empty password: nothing written"

# Cancel ends the run.
D=$WORK/pw-cancel
start_setup "$WORK/secret.exe" -s2 "-d$(w "$D")"
dialog "$PASSWORD" "password cancelled" && press 2
finish_unasked "password cancelled"
expect_code 255 "password cancelled"
[ -e "$D/a.txt" ] || [ -e "$D/b.txt" ] && fail "password cancelled: files written" ||
    pass "password cancelled: nothing written"

# -p: no question, whether the password is right or wrong.
D=$WORK/pw-switch
start_setup "$WORK/secret.exe" -s2 -psesame "-d$(w "$D")"
finish_unasked "-p right"
expect_code 0 "-p right"
content "$D/b.txt" "second secret" "-p right: decrypted"

D=$WORK/pw-wrong
start_setup "$WORK/secret.exe" -s2 -pwrong "-d$(w "$D")"
for caption in "$PASSWORD" "$REPLACE"; do
    drv wait "class:#32770:$caption" 3000 && fail "-p wrong: asked ($caption)"
done
finish_after_error "-p wrong" "Wrong password for a.txt"
box_says "-p wrong" "$PROBABLY_WRONG"
[ -e "$D/a.txt" ] && fail "-p wrong: a.txt written" || pass "-p wrong: nothing decrypted"

# A silent run of a zip -e archive of 300 members under a password that does not fit: most
# members fail the check byte, a few pass it by chance and fail their CRC. The closing box and
# the log's end say the password is probably wrong, not that the files are corrupt.
mkdir -p "$WORK/many"
python3 -c "
import sys
for i in range(300):
    open(sys.argv[1] + '/m%03d.txt' % i, 'w').write('member %d\n' % i * 40)
" "$WORK/many"
(cd "$WORK/many" && zip -q -X -e -P right "$WORK/many.zip" ./*.txt)
cat "$VELKOR_MODULE" "$WORK/many.zip" >"$WORK/many.exe"
D=$WORK/pw-many
start_setup "$WORK/many.exe" -s -pnotit "-d$(w "$D")" "-log$(w "$WORK/many.json")"
finish_after_error "-s -pnotit" "Wrong password for"
box_says "-s -pnotit" "$PROBABLY_WRONG"
crc=$(grep -c '"text":"CRC failed in the encrypted file' "$WORK/many.json")
[ "$crc" -gt 0 ] && want=3 || want=1
expect_code $want "-s -pnotit ($crc CRC failures)"
python3 - "$WORK/many.json" "$PROBABLY_WRONG" <<'PY' && pass "-s -pnotit: the log's end" ||
import json, sys
end = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")][-1]
ok = end["event"] == "end" and end.get("closing") == sys.argv[2] and end["failed"] == 300
sys.exit(0 if ok else 1)
PY
    fail "-s -pnotit: the log's end: $(tail -1 "$WORK/many.json")"
[ -z "$(ls -A "$D" 2>/dev/null)" ] && pass "-s -pnotit: nothing left in the destination" ||
    fail "-s -pnotit: left $(ls -A "$D")"

finish_test
