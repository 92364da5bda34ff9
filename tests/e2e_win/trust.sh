#!/bin/sh
# trust.sh -- the Windows installer under Wine against installers and destinations made to lead
# it out of what it was asked to touch: Delete masks that climb out and Delete in the folder the
# installer was started from, links planted in the destination (made with ln -s: Wine follows
# them as a user's system would follow links and junctions), a link planted at TempMode's folder
# name while its question is open, a Setup name that only a file beside the installer has, and
# passwords in forms that a started program splits otherwise. Each run lists everything around
# the destination before and after (names, types, modes, sizes, contents, link targets, times)
# and fails on any difference.
. "$(dirname "$0")/lib.sh"

w() { winpath "$1"; }

OUTER=$WORK/outer
DEST=$OUTER/dest
DL=$OUTER/downloads
mkdir -p "$OUTER/side/deep" "$DL"
printf 'near\n' >"$OUTER/near.txt"
chmod 0444 "$OUTER/near.txt"
printf 'keep\n' >"$OUTER/side/keep.txt"
printf 'deep\n' >"$OUTER/side/deep/file.txt"
printf 'the user download\n' >"$DL/user-download.txt"
find "$OUTER" -exec touch -h -d '2020-01-02 03:04:05' {} +

# Everything below OUTER but the destination, links not followed.
outside() {
    (cd "$OUTER" && find . -path ./dest -prune -o -printf '%p %y %m %s %T@ %l\n' | sort &&
        find . -path ./dest -prune -o -type f -print | sort | xargs md5sum)
}

# installer NAME SCRIPT FILES...: NAME.exe from the module and a zip of the named files of
# $WORK/app-NAME, SCRIPT its comment.
installer() {
    in_name=$1 in_script=$2
    shift 2
    rm -f "$WORK/$in_name.zip"
    printf '%s\n' "$in_script" >"$WORK/comment.txt"
    (cd "$WORK/app-$in_name" && zip -q -r -X "$WORK/$in_name.zip" "$@" -z <"$WORK/comment.txt") ||
        fail "$in_name: no archive"
    cat "$VELKOR_MODULE" "$WORK/$in_name.zip" >"$WORK/$in_name.exe"
}

app() {
    mkdir -p "$WORK/app-$1"
    printf 'member %s\n' "$1" >"$WORK/app-$1/member.txt"
}

# checked_run LABEL CODE COMMAND...: runs the installer silently (from the current folder),
# answers an error box if one comes, and checks the code and the listing around the destination.
checked_run() {
    cr_label=$1 cr_want=$2
    shift 2
    cr_before=$(outside)
    start_setup "$@"
    answer_until_done
    expect_code "$cr_want" "$cr_label"
    cr_after=$(outside)
    if [ "$cr_after" = "$cr_before" ]; then
        pass "$cr_label: nothing changed outside the destination"
    else
        fail "$cr_label: outside the destination: $(printf '%s\n' "$cr_before" >"$WORK/b.txt"
            printf '%s\n' "$cr_after" >"$WORK/a.txt"; diff "$WORK/b.txt" "$WORK/a.txt")"
    fi
}

fresh_dest() {
    rm -rf "$DEST"
    mkdir -p "$DEST"
    printf 'user data\n' >"$DEST/user.txt"
}

# 1. Delete stays inside the destination, and links in it go as links.
app delete
# (Masks that name a drive or a root are left to the unit tests: under Wine a fault there would
# reach the machine's own files.)
for mask in '..\*' '..\side\*' '../*' 'x\..\..\*' "$(w "$OUTER")\\*"; do
    installer delete "Silent=1
Delete=$mask" member.txt
    fresh_dest
    checked_run "Delete=$mask" 0 "$WORK/delete.exe" -s "-d$(w "$DEST")"
    [ -f "$DEST/user.txt" ] && pass "Delete=$mask: nothing deleted" || fail "Delete=$mask deleted in the destination"
done
installer delete 'Silent=1
Delete=folder-link\*
Delete=*.*
Delete=*' member.txt
fresh_dest
ln -s ../side "$DEST/folder-link"
ln -s ../near.txt "$DEST/file-link"
checked_run "Delete=*.* over links" 0 "$WORK/delete.exe" -s "-d$(w "$DEST")"
[ -e "$DEST/user.txt" ] && fail "Delete left user.txt" || pass "Delete removed user.txt"
# Windows removes a link as the entry it is; the Windows calls under Wine cannot remove a POSIX
# link without reaching its target, so there the links stay. Either way their targets are
# untouched, as the listing showed.
for link in folder-link file-link; do
    if [ -L "$DEST/$link" ] || [ ! -e "$DEST/$link" ]; then pass "Delete left no copy of $link's target"; else fail "$link is no longer a link"; fi
done

# Neither Path nor -d: the destination is the folder the installer was started from.
cp "$WORK/delete.exe" "$DL/delete.exe"
(cd "$DL" && start_setup "$DL/delete.exe" -s && finish_setup && echo "$CODE" >"$WORK/dl.code")
[ "$(cat "$WORK/dl.code")" = 0 ] && pass "Delete in the start folder: exit 0" || fail "Delete in the start folder: exit $(cat "$WORK/dl.code")"
[ "$(cat "$DL/user-download.txt" 2>/dev/null)" = "the user download" ] &&
    pass "Delete left the start folder alone" || fail "Delete emptied the folder the installer was started from"
[ -f "$DL/delete.exe" ] && pass "the installer itself stays" || fail "the installer was moved aside"
rm -f "$DL/delete.exe" "$DL/member.txt"
find "$OUTER" -path "$DEST" -prune -o -exec touch -h -d '2020-01-02 03:04:05' {} +

# 3. Links planted in the destination are never followed out of it.
mkdir -p "$WORK/app-links/sub" "$WORK/app-links/dirlink"
printf 'evil\n' >"$WORK/app-links/sub/evil.txt"
printf 'evil\n' >"$WORK/app-links/file.txt"
installer links 'Silent=1
Overwrite=1' sub/evil.txt file.txt dirlink/
fresh_dest
ln -s ../side "$DEST/sub"
ln -s ../near.txt "$DEST/file.txt"
ln -s ../side/deep "$DEST/dirlink"
checked_run "links planted in the destination" 9 "$WORK/links.exe" -s "-d$(w "$DEST")"

# A planted temporary name beside a file that is replaced.
installer links 'Silent=1
Overwrite=1' file.txt
fresh_dest
printf 'old\n' >"$DEST/file.txt"
for n in 1 2 3; do ln -s ../planted.txt "$DEST/file.txt.~$n.tmp"; done
checked_run "planted temporary names" 0 "$WORK/links.exe" -s "-d$(w "$DEST")"
[ "$(cat "$DEST/file.txt")" = evil ] && [ ! -L "$DEST/file.txt" ] &&
    pass "the file was replaced in place" || fail "the replacement went elsewhere"

# 4. A Setup name the archive does not bring is never taken from beside the installer.
if [ -n "${VELKOR_RECORDER:-}" ]; then
    export VELKOR_RECORD
    VELKOR_RECORD=$(w "$WORK/setup-record.txt")
    app setup
    installer setup 'Silent=1
Setup=setup2.exe' member.txt
    cp "$WORK/setup.exe" "$DL/setup.exe"
    cp "$VELKOR_RECORDER" "$DL/setup2.exe"
    fresh_dest
    rm -f "$WORK/setup-record.txt"
    (cd "$DL" && run_setup "$DL/setup.exe" -s "-d$(w "$DEST")")
    sleep 2
    [ -e "$WORK/setup-record.txt" ] && fail "Setup started setup2.exe from the installer's folder" ||
        pass "setup2.exe beside the installer was not started"
    rm -f "$DL/setup.exe" "$DL/setup2.exe"

    # 8. The password never reaches a started program, whatever its form.
    mkdir -p "$WORK/app-pw"
    cp "$VELKOR_RECORDER" "$WORK/app-pw/recorder.exe"
    installer pw 'Silent=1
Setup=recorder.exe' recorder.exe
    long=$(head -c 1500 /dev/zero | tr '\0' 'S')
    # Wine quotes an argument that holds blanks and escapes its quotes with backslashes, as a
    # Windows caller would: "-pSecret \"Word\" more" reaches the installer as written there.
    for pw in "-pSecretWord" "-p${long}tail" '-pSecret "Word" more' '-pSecret\" Word' '/PSecret Word'; do
        fresh_dest
        rm -f "$WORK/setup-record.txt"
        start_setup "$WORK/pw.exe" -s "-d$(w "$DEST")" "$pw"
        finish_setup
        tries=0
        while [ ! -s "$WORK/setup-record.txt" ] && [ $tries -lt 50 ]; do sleep 0.2; tries=$((tries + 1)); done
        line=$(tr -d '\r' <"$WORK/setup-record.txt" | grep '^sfxcmd=')
        case "$line" in
            *Secret* | *Word* | *SSSS* | *tail* | *-p* | */p*) fail "the password reached Setup: $line" ;;
            sfxcmd=*-d*) pass "no part of the password in sfxcmd ($(printf '%.30s' "$pw"))" ;;
            *) fail "no sfxcmd record for $(printf '%.30s' "$pw"): $line" ;;
        esac
    done
else
    fail "no recorder program built"
fi

# 2. TempMode: a link planted at the proposed folder name while the question is open receives
# nothing, and its target is not removed at the end.
temp_root="$C_DRIVE/users/$(id -un)/Temp"
rm -rf "$temp_root"/ZeqSFX* "$temp_root"/zeqsfx*
app temp
installer temp 'TempMode=Install into a temporary folder?@Velkor temp question' member.txt
before=$(outside)
start_setup "$WORK/temp.exe"
if drv_ok wait "class:#32770:Velkor temp question" 30000; then
    ln -s "$OUTER/side" "$temp_root/ZeqSFX0"
    drv_ok answer "class:#32770:Velkor temp question" yes
fi
finish_setup
expect_code 0 "TempMode with a link planted at its folder"
[ "$(outside)" = "$before" ] && pass "TempMode: nothing changed outside" || fail "TempMode: the link's target changed: $(outside)"
[ -L "$temp_root/ZeqSFX0" ] && pass "TempMode: the planted link was left alone" || fail "TempMode: the planted link is gone"
if ls "$temp_root" | grep -v '^ZeqSFX0$' | grep -qi '^zeqsfx'; then fail "TempMode left its folder"; else pass "TempMode removed its own folder"; fi
rm -f "$temp_root/ZeqSFX0"

finish_test
