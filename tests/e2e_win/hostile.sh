#!/bin/sh
# hostile.sh -- the Windows installer run silently on archives made to hurt: names that try to
# leave the destination, a high-ratio member, a damaged member over a file of the user's, a cut
# end record, a split archive without its volumes and ZIP64 fields past 2^63. Each run must end
# with its exit code, leave a sentinel tree around the destination as it was and keep the
# user's file; an error box is answered and the Close mode left as a user would.
. "$(dirname "$0")/lib.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

w() { winpath "$1"; }

OUTER=$WORK/outer
DEST=$OUTER/dest
mkdir -p "$OUTER/side"
printf 'near\n' >"$OUTER/near.txt"
printf 'keep\n' >"$OUTER/side/keep.txt"

# Everything around the destination, with contents, and the places an absolute name would hit.
outside() {
    (cd "$OUTER" && find . -path ./dest -prune -o -type f -print | sort | xargs md5sum)
    ls "$C_DRIVE" 2>/dev/null
    ls -d /up.txt /abs.txt /abs2.txt /drive.txt /unc.txt 2>/dev/null
}
BEFORE=$(outside)

# installer NAME: the module followed by $WORK/NAME.zip.
installer() {
    cat "$VELKOR_MODULE" "$WORK/$1.zip" >"$WORK/$1.exe"
}

# hostile_run LABEL NAME CODE [SWITCHES...]: installs NAME.exe silently into a fresh destination
# that holds the user's file (and what the function named by PLANT puts there), answers the
# error box and the Close mode if they come, and checks the code, the tree around the
# destination and the user's file.
hostile_run() {
    label=$1 name=$2 want=$3
    shift 3
    rm -rf "$DEST"
    mkdir -p "$DEST"
    printf 'user data\n' >"$DEST/user.txt"
    if [ -n "${PLANT:-}" ]; then $PLANT; fi
    start_setup "$WORK/$name.exe" -s "-d$(w "$DEST")" "$@"
    run_to_close "$label"
    expect_code "$want" "$label"
    if [ "$(outside)" = "$BEFORE" ]; then
        pass "$label: nothing changed outside the destination"
    else
        fail "$label: outside the destination: $(outside)"
    fi
    [ "$(cat "$DEST/user.txt" 2>/dev/null)" = "user data" ] && pass "$label: the user's file kept" ||
        fail "$label: the user's file changed"
}

python3 - "$WORK" <<'EOF'
import struct, sys, zipfile
work = sys.argv[1]

def stored(path, members, comment=b""):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.comment = comment
        for name, data in members:
            info = zipfile.ZipInfo(name, (2021, 6, 15, 10, 20, 0))
            z.writestr(info, data)

stored(work + "/escapes.zip", [(n, n + "\n") for n in [
    "../up.txt", "..\\back.txt", "/abs.txt", "\\abs2.txt", "C:\\drive.txt", "C:drive2.txt",
    "\\\\srv\\share\\unc.txt", "\\\\?\\C:\\long.txt", "\\\\.\\C:\\dot.txt", "a/../../b.txt",
    "..\uff0flook-alike.txt", "..\u2215look-alike2.txt"]])

with zipfile.ZipFile(work + "/ratio.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("zeros.bin", bytes(64 << 20))

# A member named as the user's file whose stored bytes no longer match their CRC; the script
# lets it replace the file without asking.
stored(work + "/damaged.zip", [("user.txt", "replacement text\n")], b"Overwrite=1\n")
data = bytearray(open(work + "/damaged.zip", "rb").read())
at = data.index(b"replacement text")
data[at] ^= 0x20
open(work + "/damaged.zip", "wb").write(data)

# Members that meet what stands in the destination: a folder link and a file link that lead
# outside, a read-only file, an older and a newer file of the user's, and a new folder; once
# under each overwrite setting (an update asks nothing about older files when told to replace).
met = [(n, "member %s\n" % n) for n in
       ("sub/evil.txt", "f.txt", "ro.txt", "old.txt", "newer.txt", "new/a.txt")]
for label, comment in (("replace", b"Overwrite=1\n"), ("keep", b"Overwrite=2\n"),
                       ("update", b"Overwrite=1\nUpdate=U\n")):
    stored(work + "/met-%s.zip" % label, met, comment)

stored(work + "/cut.zip", [("cut.txt", "c\n")])
data = open(work + "/cut.zip", "rb").read()
open(work + "/cut.zip", "wb").write(data[:-10])

# The end record says this is the second disk: the first one, setup.z01, is not there.
stored(work + "/split.zip", [("split.txt", "s\n")])
data = bytearray(open(work + "/split.zip", "rb").read())
end = data.rindex(b"PK\x05\x06")
struct.pack_into("<H", data, end + 4, 1)
open(work + "/split.zip", "wb").write(data)
EOF
cp "$ROOT/fuzz/corpus/extract_fuzz/zip64_offset_plus_size_past_2e63.zip" "$WORK/zip64.zip"
for name in escapes ratio damaged cut split zip64 met-replace met-keep met-update; do
    installer $name
done

hostile_run "escaping names" escapes 0
for f in up.txt back.txt abs.txt abs2.txt drive.txt drive2.txt unc.txt long.txt dot.txt b.txt; do
    [ -f "$DEST/$f" ] || fail "escaping names: $f did not land in the destination"
done
pass "escaping names: every name landed below the destination"

hostile_run "a 64 MiB member from 64 kB" ratio 0
[ "$(stat -c %s "$DEST/zeros.bin" 2>/dev/null)" = $((64 << 20)) ] &&
    pass "the high-ratio member written whole" || fail "the high-ratio member is not whole"

hostile_run "a damaged member over the user's file" damaged 3
left=$(ls -A "$DEST")
[ "$left" = user.txt ] && pass "nothing but the user's file in the destination" ||
    fail "the destination holds: $left"

# The links lead to a file and a folder around the destination; the user's files are dated
# before and after the members' 2021.
plant_met() {
    ln -s ../side "$DEST/sub"
    ln -s ../near.txt "$DEST/f.txt"
    for f in ro old newer; do printf 'user %s\n' $f >"$DEST/$f.txt"; done
    touch -d 2001-01-01 "$DEST/ro.txt" "$DEST/old.txt"
    chmod a-w "$DEST/ro.txt"
}
# The setting, then what ro.txt, old.txt and newer.txt hold afterwards (the member's text or
# the user's).
while read -r setting ro old newer; do
    for threads in -j1 -j8; do
        label="links and the user's files, $setting, $threads"
        PLANT=plant_met hostile_run "$label" "met-$setting" 9 "$threads"
        got=
        for f in ro old newer; do got="$got $(cut -d' ' -f1 "$DEST/$f.txt")"; done
        [ "$got" = " $ro $old $newer" ] && pass "$label: the user's files as the setting says" ||
            fail "$label: ro, old and newer hold$got, not $ro $old $newer"
        [ "$(cat "$DEST/new/a.txt" 2>/dev/null)" = "member new/a.txt" ] &&
            pass "$label: the new member written" || fail "$label: new/a.txt is missing"
        [ -L "$DEST/sub" ] && [ -L "$DEST/f.txt" ] && pass "$label: both links still there" ||
            fail "$label: a planted link was replaced"
    done
done <<'EOF'
replace member member member
keep user user user
update member member user
EOF

hostile_run "an end record cut short" cut 6
hostile_run "a split archive without its volumes" split 2
# "The archive is corrupt" counts as a damaged member.
hostile_run "ZIP64 offsets and sizes past 2^63" zip64 3
finish_test
