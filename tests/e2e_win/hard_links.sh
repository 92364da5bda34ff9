#!/bin/sh
# hard_links.sh -- the Windows installer under Wine against a destination file that is another
# name (a hard link, made from the Linux side) of a read-only file outside: a member of the same
# name and a Delete of it leave the outside file read-only with its content. Everything outside
# the destination is listed before and after each run (names, types, modes, sizes, times,
# contents).
. "$(dirname "$0")/lib.sh"

w() { winpath "$1"; }

OUTER=$WORK/outer
DEST=$OUTER/dest
SHARED="shared.txt is read-only and has other names"

outside() { list_around "$OUTER" dest; }

mkdir -p "$WORK/app-replace" "$WORK/app-delete"
printf 'installed\n' >"$WORK/app-replace/readme.txt"
printf 'the member\n' >"$WORK/app-replace/shared.txt"
make_setup "$WORK/replace.exe" 'Overwrite=1' "$WORK/app-replace" || fail "replace: no installer"
# The Delete run also holds a damaged member: its error keeps the dialog in Close mode, where
# the lines of the run can be read.
printf 'installed\n' >"$WORK/app-delete/readme.txt"
damaged_zip "$WORK/delete.zip"
printf 'Delete=shared.txt\n' | zip -q -z "$WORK/delete.zip"
(cd "$WORK/app-delete" && zip -q -X "$WORK/delete.zip" readme.txt) || fail "delete: no archive"
cat "$VELKOR_MODULE" "$WORK/delete.zip" >"$WORK/delete.exe"

# hard_link_run LABEL NAME: a fresh destination whose shared.txt is another name of
# OUTER/outside.txt (0444), the installer run silently into it; its error box is answered and
# its lines are read in Close mode, where Close is clicked (run_to_close).
hard_link_run() {
    label=$1 name=$2
    rm -rf "$OUTER"
    mkdir -p "$DEST"
    printf 'outside, read-only\n' >"$OUTER/outside.txt"
    chmod 0444 "$OUTER/outside.txt"
    python3 -c 'import os, sys; os.link(sys.argv[1], sys.argv[2])' "$OUTER/outside.txt" \
        "$DEST/shared.txt"
    before=$(outside)
    start_setup "$WORK/$name.exe" -s "-d$(w "$DEST")"
    run_to_close "$label"
    [ "$(outside)" = "$before" ] && pass "$label: nothing changed outside" ||
        fail "$label: outside now: $(outside)"
    [ "$(stat -c %a "$OUTER/outside.txt")" = 444 ] &&
        [ "$(cat "$OUTER/outside.txt")" = "outside, read-only" ] &&
        pass "$label: the outside file is read-only with its content" ||
        fail "$label: the outside file is $(stat -c %a "$OUTER/outside.txt"): $(cat "$OUTER/outside.txt")"
    [ "$(cat "$DEST/readme.txt" 2>/dev/null)" = installed ] &&
        pass "$label: the other member installed" || fail "$label: readme.txt missing"
}

# kept_with_warning LABEL [CODE]: the shared name still holds the outside text, the dialog said
# why, and the run ended with CODE.
kept_with_warning() {
    [ -z "${2:-}" ] || expect_code "$2" "$1"
    [ "$(cat "$DEST/shared.txt" 2>/dev/null)" = "outside, read-only" ] &&
        pass "$1: the shared name left as it is" || fail "$1: shared.txt: $(cat "$DEST/shared.txt")"
    case $CLOSE_LINES in
        *"$SHARED"*) pass "$1: the warning line" ;;
        *) fail "$1: no warning line among: $CLOSE_LINES" ;;
    esac
}

# The member takes the name where the system lets a file be renamed onto a read-only one, as
# Wine does; where it refuses, as Windows does, the name stays with the warning line.
hard_link_run "a hard link replaced" replace
if [ "$(cat "$DEST/shared.txt" 2>/dev/null)" = "the member" ]; then
    expect_code 0 "a hard link replaced"
    pass "a hard link replaced: the name took the member, the other name kept its file"
else
    kept_with_warning "a hard link replaced"
fi
hard_link_run "a hard link deleted" delete
kept_with_warning "a hard link deleted" 3

finish_test
