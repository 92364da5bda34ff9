#!/bin/sh
# edges.sh -- the Windows installer at the edges, run silently: a split archive as zip -s makes
# it (directory on earlier volumes and across their boundaries), the same with a volume gone,
# an installer cut short, the README's other exit codes, and an installer in a folder whose
# name is outside the ANSI code page, whose script and volumes must still be read. Each run
# ends with its exit code; the lines of the information window are read in the Close mode,
# which is then left.
# Wine takes its ANSI code page from the locale: 1252 here, which has no Cyrillic letters.
export LC_ALL=en_US.UTF-8
. "$(dirname "$0")/lib.sh"

w() { winpath "$1"; }

# silent_run LABEL EXE DEST [SWITCHES...]: installs silently, keeps the Close mode's window
# text in $WORK/shown.txt, answers the error box and leaves the Close mode as a user would.
silent_run() {
    : >"$WORK/shown.txt"
    sr_exe=$2 sr_dest=$3
    shift 3
    start_setup "$sr_exe" -s "-d$(w "$sr_dest")" "$@"
    waited=0
    while kill -0 "$SETUP_PID" 2>/dev/null && [ $waited -lt 90 ]; do
        if drv wait "class:#32770:Error" 1000; then
            drv answer "class:#32770:Error" ok
        elif drv waittext "$START_DIALOG" 1 Close 1000; then
            drv controls "$START_DIALOG" && printf '%s\n' "$DRV_OUT" >>"$WORK/shown.txt"
            drv click "$START_DIALOG" 1
        fi
        waited=$((waited + 1))
    done
    finish_setup
}

# 2000 small files, zip -s 64k: the end record is on disk 6, the directory starts on disk 3.
python3 - "$WORK/small" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
for i in range(2000):
    with open(os.path.join(sys.argv[1], "f%04d.txt" % i), "w") as f:
        f.write("small file %d\n" % i)
PY
mkdir -p "$WORK/split"
(cd "$WORK/small" && zip -q -r -s 64k "$WORK/split/app.zip" .)
cat "$VELKOR_MODULE" "$WORK/split/app.zip" >"$WORK/split/setup.exe"
for f in "$WORK"/split/app.z0*; do mv "$f" "$WORK/split/setup.${f##*.}"; done

silent_run "split archive" "$WORK/split/setup.exe" "$WORK/dest1"
expect_code 0 "split archive"
count=$(ls "$WORK/dest1" 2>/dev/null | wc -l)
[ "$count" -eq 2000 ] && pass "split archive: 2000 files" || fail "split archive: $count files"
[ "$(cat "$WORK/dest1/f1999.txt" 2>/dev/null)" = "small file 1999" ] &&
    pass "split archive: the last member's data" || fail "split archive: f1999.txt wrong"

# Without the volume where the directory starts.
mv "$WORK/split/setup.z03" "$WORK/split/gone.z03"
silent_run "missing volume" "$WORK/split/setup.exe" "$WORK/dest2"
expect_code 2 "missing volume"
expect_line "$WORK/shown.txt" "setup.z03" "missing volume: the line names the file"
mv "$WORK/split/gone.z03" "$WORK/split/setup.z03"

# A volume missing in the middle of a member: big.bin runs from setup.z01 into setup.z02. The run
# ends with exit 2, and no part of big.bin is left: a new file is removed, a file it would have
# replaced stays as it was, and no temporary twin remains.
mkdir -p "$WORK/three" "$WORK/mid"
printf 'first\n' >"$WORK/three/a.txt"
head -c 200000 /dev/urandom >"$WORK/three/big.bin"
printf 'last\n' >"$WORK/three/z.txt"
(cd "$WORK/three" && zip -q -s 64k "$WORK/mid/app.zip" a.txt big.bin z.txt)
cat "$VELKOR_MODULE" "$WORK/mid/app.zip" >"$WORK/mid/setup.exe"
mv "$WORK/mid/app.z01" "$WORK/mid/setup.z01"
rm -f "$WORK/mid/app.z02"
for replacing in no yes; do
    dest=$WORK/dest-mid-$replacing
    mkdir -p "$dest"
    [ $replacing = yes ] && printf "the user's big.bin\n" >"$dest/big.bin"
    silent_run "volume missing mid-member ($replacing)" "$WORK/mid/setup.exe" "$dest" -y
    expect_code 2 "volume missing mid-member ($replacing)"
    expected="a.txt"
    [ $replacing = yes ] && expected="a.txt big.bin"
    left=$(cd "$dest" && ls -A | tr '\n' ' ' | sed 's/ $//')
    [ "$left" = "$expected" ] && pass "volume missing mid-member ($replacing): left $left" ||
        fail "volume missing mid-member ($replacing): left '$left', expected '$expected'"
    if [ $replacing = yes ]; then
        [ "$(cat "$dest/big.bin")" = "the user's big.bin" ] &&
            pass "volume missing mid-member: the replaced file is as it was" ||
            fail "volume missing mid-member: the user's big.bin changed"
    fi
done

# The installer with its last 300 bytes cut off: the script runs past the end of the file.
make_app "$WORK/app"
make_setup "$WORK/whole.exe" "$(printf 'Title=Cut\r\nLicense=Terms\r\n{\r\n%0400d\r\n}\r\nPath=.\\sub\r\nOverwrite=1' 0)" "$WORK/app"
size=$(stat -c %s "$WORK/whole.exe")
head -c $((size - 300)) "$WORK/whole.exe" >"$WORK/cut.exe"
silent_run "cut installer" "$WORK/cut.exe" "$WORK/dest3"
expect_code 3 "cut installer"
if [ -z "$(ls -A "$WORK/dest3" 2>/dev/null)" ]; then pass "cut installer: nothing installed"
else fail "cut installer: installed $(ls -A "$WORK/dest3")"; fi

# Started by a double click, a damaged installer says why in its dialog, in Close mode, and the
# click on Close ends it with its code: cut inside its script (3), and cut before its end record
# (6), which makes no destination either.
head -c $((size - 1000)) "$WORK/whole.exe" >"$WORK/noend.exe"
for case in "cut.exe 3 The archive is corrupt" "noend.exe 6 The archive is either in unknown format or damaged"; do
    set -- $case
    exe=$1 wanted=$2
    shift 2
    text="$*"
    rm -rf "$WORK/dest-$exe"
    start_setup "$WORK/$exe" "-d$(w "$WORK/dest-$exe")"
    if drv waittext "$START_DIALOG" 1 Close 60000; then
        drv controls "$START_DIALOG" && printf '%s\n' "$DRV_OUT" >"$WORK/shown-$exe.txt"
        x_click "$START_DIALOG" 1
    else
        fail "$exe started interactively: no dialog in Close mode"
    fi
    finish_setup
    expect_code "$wanted" "$exe started interactively"
    expect_line "$WORK/shown-$exe.txt" "$text" "$exe started interactively: the dialog says why"
    [ -e "$WORK/dest-$exe" ] && fail "$exe started interactively: the destination was made" ||
        pass "$exe started interactively: nothing made"
done

# The other exit codes of the README that the module meets under Wine, each as a user meets
# it; 5 and 8 (a full disk, no memory) are left to the Linux program's table.
# 1: a destination below a file, without the elevated relaunch.
printf 'x\n' >"$WORK/afile"
silent_run "destination below a file" "$WORK/whole.exe" "$WORK/afile/sub" -el
expect_code 1 "destination below a file"
# 6: the module without an archive.
cp "$VELKOR_MODULE" "$WORK/bare.exe"
silent_run "no archive" "$WORK/bare.exe" "$WORK/dest5"
expect_code 6 "no archive"
# 9: a file where the archive has a folder.
mkdir -p "$WORK/dest6"
printf 'in the way\n' >"$WORK/dest6/sub"
make_setup "$WORK/plain.exe" "" "$WORK/app"
silent_run "file in the way" "$WORK/plain.exe" "$WORK/dest6"
expect_code 9 "file in the way"
# 255: the start dialog cancelled.
start_setup "$WORK/plain.exe" "-d$(w "$WORK/dest7")"
if drv_ok wait "$START_DIALOG" 60000; then drv_ok click "$START_DIALOG" 2; fi
finish_setup
expect_code 255 "start dialog cancelled"
[ -e "$WORK/dest7" ] && fail "cancelled: the destination was made" || pass "cancelled: nothing made"

# A folder named in Cyrillic, outside code page 1252: the script's Path puts the files in a
# subfolder of the destination, which only happens when the script was read; the split
# installer beside it must find its volumes.
cyr="$WORK/Установка"
mkdir -p "$cyr"
make_setup "$cyr/setup.exe" "$(printf 'Path=.\\fromscript')" "$WORK/app"
# Path is taken from the folder the installer is started in.
cd "$cyr" || exit 1
start_setup "$cyr/setup.exe" -s
finish_setup
cd "$WORK" || exit 1
expect_code 0 "Cyrillic folder"
check_app "$cyr/fromscript" "Cyrillic folder: the script was read"
cp "$WORK"/split/setup.* "$cyr/"
silent_run "Cyrillic folder, split" "$cyr/setup.exe" "$WORK/dest4"
expect_code 0 "Cyrillic folder, split"
count=$(ls "$WORK/dest4" 2>/dev/null | wc -l)
[ "$count" -eq 2000 ] && pass "Cyrillic folder, split: 2000 files" ||
    fail "Cyrillic folder, split: $count files"

# A destination that is a file: the box names the folder, says it is not accessible and gives
# the system's reason on a line of its own; the file stays as it was.
printf 'a file\n' >"$WORK/not-a-folder"
start_setup "$WORK/plain.exe"
if drv_ok wait "$START_DIALOG" 60000; then
    drv_ok type "$START_DIALOG" 101 "$(w "$WORK/not-a-folder")"
    x_click "$START_DIALOG" 1
fi
if drv_ok wait "class:#32770:Error" 60000; then
    drv_ok text "class:#32770:Error" -1
    printf '%s\n' "$DRV_OUT" >"$WORK/box.txt"
    if [ "$(sed -n 2p "$WORK/box.txt")" = "folder is not accessible" ] &&
        [ -n "$(sed -n 3p "$WORK/box.txt")" ]; then
        pass "file as destination: the box gives the reason \"$(sed -n 3p "$WORK/box.txt")\""
    else
        fail "file as destination: the box says \"$DRV_OUT\""
    fi
    drv_ok answer "class:#32770:Error" ok
fi
finish_setup
expect_code 1 "file as destination"
[ "$(cat "$WORK/not-a-folder")" = "a file" ] && pass "file as destination: the file is untouched" ||
    fail "file as destination: the file changed"

# Names that differ only in case are one file on Windows: the later member is not written over
# the earlier one's file; a warning names both, and the run ends with 1.
python3 - "$WORK/twins.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("html/Index.html", "the first member\n")
    z.writestr("html/index.html", "the second member\n")
    z.writestr("html/other.html", "after them\n")
PY
cat "$VELKOR_MODULE" "$WORK/twins.zip" >"$WORK/twins.exe"
watched_run "$WORK/twins.exe" -s -y "-d$(w "$WORK/twins")" "-log$(w "$WORK/twins.log")"
expect_code 1 "names that differ only in case"
expect_nothing_shown "names that differ only in case"
[ "$(cat "$WORK/twins/html/Index.html" 2>/dev/null)" = "the first member" ] &&
    [ "$(ls "$WORK/twins/html" | tr '\n' ' ')" = "Index.html other.html " ] &&
    pass "names that differ only in case: the first member's file stays, the later one is left out" ||
    fail "names that differ only in case: $(ls "$WORK/twins/html" | tr '\n' ' '); $(cat "$WORK"/twins/html/* 2>/dev/null)"
expect_line "$WORK/twins.log" 'html\\index.html was not installed: this system takes its name and that of html\\Index.html' \
    "names that differ only in case: the log names both members"

finish_test
