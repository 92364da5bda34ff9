#!/bin/sh
# parallel.sh -- the module on one thread and on eight: archives made by zip, 7-Zip and Python
# (many small files in folders, stored, Deflate and LZMA members, the traditional cipher, names
# that try to leave the destination, the same name twice, a damaged member, a split archive and
# one whose second volume is missing mid-member) installed with -s -y -j1 and -s -y -j8. Each pair must
# leave the same files with the same contents, end with the same exit code and write the same
# log, line for line (the run's own start, destination and time left out).
. "$(dirname "$0")/lib.sh"

w() { winpath "$1"; }

python3 - "$WORK" <<'EOF'
import os, random, sys, zipfile
work = sys.argv[1]
rng = random.Random(15)
tree = os.path.join(work, "tree")
for i in range(240):
    folder = os.path.join(tree, "d%d" % (i % 12), "e%d" % (i % 5))
    os.makedirs(folder, exist_ok=True)
    size = rng.choice([0, 6, 700, 9000, 70000])
    text = "".join(rng.choice("abcdefgh \n") for _ in range(size))
    open(os.path.join(folder, "f%03d.txt" % i), "w").write(text)
os.makedirs(os.path.join(tree, "empty"), exist_ok=True)
open(os.path.join(tree, "big.bin"), "wb").write(rng.randbytes(3 << 20))

def members(path, items, method=zipfile.ZIP_STORED):
    with zipfile.ZipFile(path, "w", method) as z:
        for name, data in items:
            z.writestr(zipfile.ZipInfo(name, (2021, 6, 15, 10, 20, 0)), data)

members(work + "/escapes.zip", [(n, n + "\n") for n in [
    "../up.txt", "..\\back.txt", "/abs.txt", "C:\\drive.txt", "a/../../b.txt", "ok.txt"]])
# The same name twice, and in other case: the later member replaces the earlier one.
members(work + "/twice.zip", [("same.txt", "first\n"), ("dir/x.txt", "x\n"),
                              ("same.txt", "second\n"), ("SAME.TXT", "third\n"),
                              ("Dir/X.txt", "upper\n")], zipfile.ZIP_DEFLATED)
EOF

(cd "$WORK/tree" && zip -q -r -X "$WORK/deflate.zip" .) || fail "zip of the tree"
(cd "$WORK/tree" && zip -q -r -X -0 "$WORK/stored.zip" .) || fail "stored zip of the tree"
(cd "$WORK/tree" && zip -q -r -X -P secret "$WORK/cipher.zip" d1 d2 big.bin) ||
    fail "encrypted zip of the tree"
damaged_zip "$WORK/damaged.zip" || fail "damaged zip"
# LZMA: 7-Zip without the end marker, Python's zipfile with it.
(cd "$WORK/tree" && 7z a -tzip -bso0 -bsp0 -mm=LZMA:eos=off "$WORK/lzma7z.zip" .) ||
    fail "7-Zip's LZMA zip of the tree"
python3 - "$WORK" <<'EOF' || fail "Python's LZMA zip of the tree"
import os, sys, zipfile
work = sys.argv[1]
tree = os.path.join(work, "tree")
with zipfile.ZipFile(os.path.join(work, "lzmapy.zip"), "w", zipfile.ZIP_LZMA) as z:
    for root, dirs, files in os.walk(tree):
        for name in sorted(dirs) + sorted(files):
            path = os.path.join(root, name)
            z.write(path, os.path.relpath(path, tree))
EOF
mkdir -p "$WORK/split" "$WORK/gone"
(cd "$WORK/tree" && zip -q -r -X -s 256k "$WORK/split/setup.zip" .) || fail "split zip"
cp "$WORK"/split/setup.z* "$WORK/gone/"
rm -f "$WORK/gone/setup.z02"

# setup NAME: the installer of NAME.zip beside its volumes, in a folder of its own.
for name in deflate stored cipher escapes twice damaged lzma7z lzmapy; do
    mkdir -p "$WORK/$name"
    cat "$VELKOR_MODULE" "$WORK/$name.zip" >"$WORK/$name/setup.exe"
done
for name in split gone; do
    cat "$VELKOR_MODULE" "$WORK/$name/setup.zip" >"$WORK/$name/setup.exe"
    rm -f "$WORK/$name/setup.zip"
done

# The log without what differs between any two runs: the start line, the destination and the
# milliseconds of the end line.
log_lines() {
    python3 - "$1" <<'EOF'
import json, sys
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    record = json.loads(line)
    if record.get("event") in ("start", "destination"):
        continue
    record.pop("milliseconds", None)
    print(json.dumps(record, sort_keys=True))
EOF
}

# compare LABEL NAME ARGS...: NAME/setup.exe with -j1 and with -j8, each into a fresh folder.
compare() {
    label=$1 name=$2
    shift 2
    for j in 1 8; do
        dest=$WORK/out-$name-$j
        rm -rf "$dest"
        run_setup "$WORK/$name/setup.exe" -s -y "-j$j" "-d$(w "$dest")" \
            "-log$(w "$WORK/$name-$j.log")" "$@"
        echo "$CODE" >"$WORK/$name-$j.code"
        (cd "$dest" 2>/dev/null && find . -type f | sort | xargs -r md5sum) >"$WORK/$name-$j.files"
        (cd "$dest" 2>/dev/null && find . -type d | sort) >>"$WORK/$name-$j.files"
        log_lines "$WORK/$name-$j.log" >"$WORK/$name-$j.lines"
    done
    for part in code files lines; do
        if cmp -s "$WORK/$name-1.$part" "$WORK/$name-8.$part"; then
            pass "$label: the same $part with -j1 and -j8 ($(wc -l <"$WORK/$name-8.$part") lines)"
        else
            fail "$label: the $part differ: $(diff "$WORK/$name-1.$part" "$WORK/$name-8.$part" |
                head -10)"
        fi
    done
}

compare "Deflate, 240 files in folders" deflate
[ "$(grep -c '"result": "extracted"' "$WORK/deflate-8.lines")" -ge 241 ] &&
    pass "Deflate: every file extracted" || fail "Deflate: not every file extracted"
compare "stored" stored
compare "LZMA from 7-Zip" lzma7z
compare "LZMA from Python's zipfile" lzmapy
for name in lzma7z lzmapy; do
    cmp -s "$WORK/deflate-8.files" "$WORK/$name-8.files" && [ "$(cat "$WORK/$name-8.code")" = 0 ] &&
        pass "$name: the files of the Deflate archive, exit code 0" ||
        fail "$name: other files than the Deflate archive's, or exit code $(cat "$WORK/$name-8.code")"
done
compare "the traditional cipher" cipher -psecret
compare "the traditional cipher, a wrong password" cipher -pwrong
compare "names that try to leave" escapes
compare "the same name twice" twice
compare "a damaged member" damaged
compare "a split archive" split
compare "a volume missing mid-member" gone
[ "$(cat "$WORK/gone-8.code")" = 2 ] && pass "the missing volume: exit code 2" ||
    fail "the missing volume: exit code $(cat "$WORK/gone-8.code")"
finish_test
