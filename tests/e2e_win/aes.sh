#!/bin/sh
# aes.sh -- AES-encrypted members in the Windows module: archives of 7-Zip and bsdtar with the
# traditional cipher's and plain members beside them, through -p and the password dialog (keys
# and clicks through the X server, a wrong answer asked again), listed and tested; a damaged
# member with a file already there; passwords outside ASCII under a double-byte code page.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/question_steps.sh"

w() { winpath "$1"; }
YES=108

mkdir -p "$WORK/app"
cd "$WORK/app" || exit 1
python3 -c "import sys; sys.stdout.write('aes 256 line\n' * 2000)" >a256.txt
printf 'aes 128\n' >b128.txt
printf 'aes 192 stored\n' >c192.txt
printf 'traditional\n' >d-zipcrypto.txt
printf 'plain\n' >e-plain.txt
sz() { 7z a -tzip -bd -bso0 -bsp0 "$@" >/dev/null; }
sz -psesame -mem=AES256 "$WORK/mixed.zip" a256.txt
sz -psesame -mem=AES128 -mm=Deflate64 "$WORK/mixed.zip" b128.txt
sz -psesame -mem=AES192 -mx0 "$WORK/mixed.zip" c192.txt
sz -psesame -mem=ZipCrypto "$WORK/mixed.zip" d-zipcrypto.txt
sz "$WORK/mixed.zip" e-plain.txt
bsdtar --format zip --options zip:encryption=aes256 --passphrase sesame -cf "$WORK/bsdtar.zip" \
    a256.txt e-plain.txt
cd "$WORK" || exit 1
cat "$VELKOR_MODULE" mixed.zip >mixed.exe
cat "$VELKOR_MODULE" bsdtar.zip >bsdtar.exe

# same_files DEST NAME...: DEST holds these files of app, as they are there, and nothing else.
same_files() {
    sf_dest=$1
    shift
    sf_ok=1
    for sf_name; do cmp -s "$WORK/app/$sf_name" "$sf_dest/$sf_name" || sf_ok=0; done
    [ "$(cd "$sf_dest" 2>/dev/null && find . -type f | wc -l)" -eq $# ] || sf_ok=0
    [ $sf_ok = 1 ]
}

# -p: every kind of member, one worker and several.
for j in -j1 -j4; do
    D=$WORK/p$j
    start_setup mixed.exe -s2 -psesame $j "-d$(w "$D")"
    finish_unasked "-p $j"
    expect_code 0 "-p $j"
    same_files "$D" a256.txt b128.txt c192.txt d-zipcrypto.txt e-plain.txt &&
        pass "-p $j: AES-256, AES-128 Deflate64, AES-192 stored, traditional and plain installed" ||
        fail "-p $j: files: $(cd "$D" 2>/dev/null && find . -type f | tr '\n' ' ')"
done
D=$WORK/bsdtar
start_setup bsdtar.exe -s2 -psesame "-d$(w "$D")"
finish_unasked "bsdtar's archive"
expect_code 0 "bsdtar's archive"
same_files "$D" a256.txt e-plain.txt && pass "bsdtar's AES member installed" ||
    fail "bsdtar's archive: files missing"

# -l marks each kind; -t checks every code.
run_setup mixed.exe -l
expect_code 0 "-l"
for mark in "A256    a256.txt" "A128    b128.txt" "A192    c192.txt" "*       d-zipcrypto.txt"; do
    tr -d '\r' <"$WORK/setup.out" | sed 's/  */ /g' | grep -qF -- "$(printf '%s' "$mark" | sed 's/  */ /g')" &&
        pass "-l: $mark" || fail "-l: no \"$mark\" in $(cat "$WORK/setup.out")"
done
run_setup mixed.exe -t -psesame
expect_code 0 "-t"
expect_line "$WORK/setup.out" "All 5 files passed" "-t: every member passed"

# The dialog: the answer serves every encrypted member of the run, of either cipher. A wrong
# one is asked for again, as a mistyped one is; an empty answer then gives up, and every
# encrypted member fails with its line, of either cipher alike.
D=$WORK/dialog
start_setup mixed.exe -s2 "-d$(w "$D")"
if dialog "$PASSWORD" "password question"; then
    # Typed through the X server's keyboard into the focused field, Return for OK.
    x_key "$DLG" s e s a m e Return && drv_ok gone "$DLG" 10000
fi
finish_unasked "the dialog"
expect_code 0 "the dialog"
same_files "$D" a256.txt b128.txt c192.txt d-zipcrypto.txt e-plain.txt &&
    pass "the dialog: one answer opened every member" || fail "the dialog: files missing"
D=$WORK/dialog-wrong
start_setup mixed.exe -s2 "-d$(w "$D")"
if dialog "$PASSWORD" "password question, wrong answer"; then
    drv_ok type "$DLG" 101 wrong
    press 1
fi
if dialog "$PASSWORD" "wrong answer asked again"; then
    pass "wrong answer: asked again"
    drv_ok type "$DLG" 101 ""
    press 1
fi
finish_after_error "wrong answer" "Wrong password for b128.txt"
for name in a256.txt c192.txt d-zipcrypto.txt; do
    expect_line "$WORK/info.txt" "Wrong password for $name" "wrong answer: $name left out"
done
same_files "$D" e-plain.txt && pass "wrong answer: only the plain member installed" ||
    fail "wrong answer: files: $(cd "$D" 2>/dev/null && find . -type f | tr '\n' ' ')"

# One flipped byte of AES-encrypted data: the check fails as a CRC under a password does, and
# the file already there stays. Everything around the destination is the same but the members
# that passed.
python3 - mixed.exe damaged.exe <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[data.index(b"a256.txt") + len("a256.txt") + 11 + 16 + 2 + 40] ^= 0x01
open(sys.argv[2], "wb").write(bytes(data))
PY
D=$WORK/damaged
mkdir -p "$D"
printf 'old' >"$D/a256.txt"
listing() {
    (cd "$WORK" && find . -path ./damaged -prune -o -print | sort |
        grep -v -e '^./[a-z]*\.txt$' -e '^./setup.out$' -e '^./drv' -e '^./wineprefix')
}
listing >"$WORK/before.list"
start_setup damaged.exe -s2 -psesame "-d$(w "$D")"
if dialog "$REPLACE" "replace question"; then press $YES; fi
finish_after_error "damaged" "CRC failed in the encrypted file a256.txt (wrong password ?)"
expect_code 3 "damaged"
content "$D/a256.txt" old "damaged: the file already there is kept"
(cd "$D" && find . -type f | sort | tr '\n' ' ') >after.txt
[ "$(cat after.txt)" = "./a256.txt ./b128.txt ./c192.txt ./d-zipcrypto.txt ./e-plain.txt " ] &&
    pass "damaged: no partial or temporary file left" || fail "damaged: files $(cat after.txt)"
listing | cmp -s - "$WORK/before.list" && pass "damaged: nothing written beside the destination" ||
    fail "damaged: beside the destination: $(listing | diff "$WORK/before.list" - | head -5)"

# Passwords outside ASCII under code page 932: an archive whose key came from the ANSI form, as
# 7-Zip on Windows derives it, and one whose key came from UTF-8; -p gives the ANSI form.
if [ -x "${VELKOR_LINUX_BUILDER:-}" ]; then
    export LC_ALL=ja_JP.UTF-8
    mkdir -p jp && printf 'japanese\n' >jp/j.txt
    ansi=$(printf '\203p\203X')      # パス in code page 932
    utf8=$(printf '\343\203\221\343\202\271')  # パス in UTF-8
    for form in ansi utf8; do
        eval "PW=\$$form" "$VELKOR_LINUX_BUILDER" --quiet --module "$VELKOR_MODULE" \
            --encrypt aes256 --password-env PW jp -o "jp-$form.exe" ||
            fail "code page 932: the $form installer was not built"
        D=$WORK/jp-$form
        start_setup "jp-$form.exe" -s2 "-p$utf8" "-d$(w "$D")"
        finish_unasked "code page 932, $form key"
        expect_code 0 "code page 932, $form key"
        content "$D/j.txt" japanese "code page 932: the key from the $form form fits"
    done
else
    echo "skipped: no Linux builder for the code page 932 installers"
fi
finish_test
