#!/bin/sh
# lzma.sh -- velkor-build --method lzma: the archive read back by Python's zipfile and 7-Zip,
# checked by velkor-build check, installed by the Linux program; the same bytes on one thread
# and on many; a damaged member found by the check and by the installer; --method store and
# deflate.
. "$(dirname "$0")/lib.sh"
cd "$WORK"

make_tree app
rm -rf app/.git app/cache app/notes.tmp
# Larger than the builder's read pieces of 1 MiB, and far repeats for the dictionary.
seq 1 400000 >app/docs/numbers.txt
python3 -c "
import random
r = random.Random(7)
block = bytes(r.randrange(256) for _ in range(200000))
open('app/bin/twice.bin', 'wb').write(block + b'-' * 1000 + block)"
build() { "$VELKOR_BUILD" --linux "$@"; }

build --method lzma app -o lzma.run >/dev/null
check "an LZMA installer is built" test -x lzma.run
check "Python's zipfile reads every member back as the files were" python3 - <<'PY'
import os, zipfile
with zipfile.ZipFile("lzma.run") as z:
    assert z.testzip() is None
    for info in z.infolist():
        if info.is_dir():
            continue
        path = os.path.join("app", info.filename)
        # A link member holds the link's target as written.
        link = (info.external_attr >> 16) & 0o170000 == 0o120000
        want = os.readlink(path).encode() if link else open(path, "rb").read()
        assert z.read(info) == want, info.filename
    methods = {i.filename: (i.compress_type, i.flag_bits & 2) for i in z.infolist()}
# Text packed with LZMA and its end marker, random data stored, empty files stored.
assert methods["docs/numbers.txt"] == (14, 2), methods
assert methods["bin/twice.bin"] == (14, 2), methods
assert methods["bin/data.bin"] == (0, 0), methods
assert methods["docs/empty.txt"] == (0, 0), methods
PY
check "7-Zip tests every member" 7z t lzma.run
check "velkor-build checks it" sh -c '"$VELKOR_BUILD" check lzma.run | grep -q "everything holds"'
check "list names the method" sh -c '"$VELKOR_BUILD" list lzma.run | grep -Eq " lzma .* docs/numbers.txt$"'
check "the Linux program installs it" sh -c './lzma.run -s -d"$PWD/installed" >/dev/null 2>&1 &&
    diff -r app installed'
check "the Linux program lists the method" sh -c './lzma.run -l | grep -Eq "LZMA .*docs/numbers.txt$"'
check "smaller than the Deflate installer" sh -c '"$VELKOR_BUILD" --linux app -o deflate.run >/dev/null &&
    [ $(stat -c %s lzma.run) -lt $(stat -c %s deflate.run) ]'
check "one thread gives the same bytes" sh -c '"$VELKOR_BUILD" --linux --method lzma --jobs 1 app -o one.run >/dev/null &&
    cmp lzma.run one.run'
check "levels 1 and 12 pack otherwise than the default, and read back" sh -c \
    '"$VELKOR_BUILD" --linux --method lzma --level 1 app -o l1.run >/dev/null &&
    "$VELKOR_BUILD" --linux --method lzma --level 12 app -o l12.run >/dev/null && 7z t l1.run && 7z t l12.run &&
    ! cmp -s l1.run lzma.run && ! cmp -s l12.run lzma.run'

# A changed byte inside an LZMA member.
cp lzma.run damaged.run
offset=$(python3 -c 'import zipfile; i = zipfile.ZipFile("damaged.run").getinfo("docs/numbers.txt"); print(i.header_offset + 30 + len(i.filename) + 500)')
printf 'X' | dd of=damaged.run bs=1 seek="$offset" conv=notrunc 2>/dev/null
check_fails "check finds the damaged member" "docs/numbers.txt: " "$VELKOR_BUILD" check damaged.run
./damaged.run -s -d"$PWD/damaged" >damaged.out 2>&1
check "the Linux program refuses it as damaged, exit 3" sh -c \
    '[ $(sed -n "s/^Exit code \([0-9]*\):.*/\1/p" damaged.out) = 3 ] && grep -q "CRC failed in docs/numbers.txt" damaged.out &&
     [ ! -e damaged/docs/numbers.txt ] && cmp app/readme.txt damaged/readme.txt'

# The other methods.
check "--method deflate is the default" sh -c '"$VELKOR_BUILD" --linux --method deflate app -o d2.run >/dev/null &&
    cmp deflate.run d2.run'
check "--method store stores every member" sh -c '"$VELKOR_BUILD" --linux --method store app -o stored.run >/dev/null &&
    python3 -c "import zipfile; assert {i.compress_type for i in zipfile.ZipFile(\"stored.run\").infolist()} == {0}"'
check_fails "an unknown method is refused" "--method takes store, deflate or lzma" \
    "$VELKOR_BUILD" --linux --method bzip2 app -o x.run
finish_test
