#!/bin/sh
# compact.sh -- the bytes an archive needs and no more: folder entries only where a folder is
# empty or has a time or mode of its own, files that repeat others named in the summary, and a
# member larger than the whole-member limit packed at the level asked for. The archives are read
# back by unzip, 7-Zip, bsdtar and Python, and installed by the Linux program, the one built for
# size that velkor-build puts in front.
. "$(dirname "$0")/lib.sh"
cd "$WORK"
export TZ=UTC

mkdir -p app/empty app/dated app/plain/sub app/locked app/holder/inner app/links
printf 'dated\n' >app/dated/file.txt
printf 'deep\n' >app/plain/sub/deep.txt
printf 'locked\n' >app/locked/file.txt
chmod 700 app/locked
ln -s ../a.txt app/links/to-a
seq 1 3000 >app/a.txt
cp app/a.txt app/plain/a-copy.txt
cp app/a.txt app/z-copy.txt
# Two files of one size and one CRC whose bytes differ: no repeat.
python3 - <<'PY'
import zlib
def forge(data, target):
    # Four bytes after data that give the whole the target CRC: each of their 32 bits flips a
    # fixed set of the CRC's bits, so the bits to set solve a linear system over GF(2).
    base = zlib.crc32(data + bytes(4))
    basis = []
    for i in range(32):
        v, combination = zlib.crc32(data + (1 << i).to_bytes(4, "little")) ^ base, 1 << i
        for pivot, bv, bc in basis:
            if v >> pivot & 1:
                v, combination = v ^ bv, combination ^ bc
        if v:
            basis.append((v.bit_length() - 1, v, combination))
    want, patch = target ^ base, 0
    for pivot, bv, bc in basis:
        if want >> pivot & 1:
            want, patch = want ^ bv, patch ^ bc
    assert want == 0
    return data + patch.to_bytes(4, "little")
one = b"first text " * 50
two = forge(b"other text " * 50, zlib.crc32(one + b"abcd"))
open("app/crc-one.bin", "wb").write(one + b"abcd")
open("app/crc-two.bin", "wb").write(two)
assert zlib.crc32(one + b"abcd") == zlib.crc32(two) and len(two) == len(one) + 4
PY
touch -d '2001-02-03 04:05:06' app/dated
build() { "$VELKOR_BUILD" --linux "$@"; }

build app -o setup.run >build.out 2>&1
cat build.out
unzip -Z1 setup.run >names.txt 2>/dev/null
cat >expected.txt <<'NAMES'
a.txt
crc-one.bin
crc-two.bin
dated/
dated/file.txt
empty/
holder/inner/
links/to-a
locked/
locked/file.txt
plain/a-copy.txt
plain/sub/deep.txt
z-copy.txt
NAMES
check "entries for the empty folders, the dated one and the locked one only" cmp names.txt expected.txt
repeated=$(python3 -c 'import zipfile
z = zipfile.ZipFile("setup.run")
print("%.1f KiB" % (sum(z.getinfo(n).compress_size for n in ("plain/a-copy.txt", "z-copy.txt")) / 1024))')
check "the summary names the two repeats of a.txt and what they cost, not the CRC twins" \
    grep -Fxq "velkor-build: 2 files repeat the contents of others, $repeated packed again (the first: \"plain/a-copy.txt\" repeats \"a.txt\")" build.out
check "the installer starts with the Linux program" \
    sh -c "head -c $(wc -c <"$VELKOR_LINUX_PROGRAM") setup.run | cmp - '$VELKOR_LINUX_PROGRAM'"
case $VELKOR_LINUX_PROGRAM in
*/small/velkor-sfx)
    check "the program built for size has no symbols and needs only the C library" sh -c \
        "! readelf -S '$VELKOR_LINUX_PROGRAM' | grep -Eq '\.symtab|\.debug_' &&
         [ \"\$(readelf -d '$VELKOR_LINUX_PROGRAM' | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')\" = libc.so.6 ]"
    ;;
esac
check "unzip tests it" unzip -tq setup.run
check "7-Zip tests it" 7z t setup.run
mkdir bsdtar-out
check "bsdtar unpacks it as the files were" sh -c 'bsdtar -xf setup.run -C bsdtar-out && diff -r app bsdtar-out'
check "velkor-build checks it" "$VELKOR_BUILD" check setup.run
./setup.run -s -d"$PWD/out" >install.out 2>&1
check "the Linux program makes every folder, files and link as they were" diff -r app out
check "the empty folders are made" test -d out/empty -a -d out/holder/inner
check "the dated folder has its time" sh -c '[ $(stat -c %Y out/dated) -eq $(stat -c %Y app/dated) ]'
check "the locked folder has its mode" sh -c '[ $(stat -c %a out/locked) = 700 ]'

# A member beyond the whole-member limit of 64 MiB: nine pieces of 8 MiB, here nine copies of one
# 8 MiB text, so that each piece packs as that text alone does at the level asked for.
mkdir large
seq 1 2000000 | head -c $((8 << 20)) >large/piece.txt
for i in 1 2 3 4 5 6 7 8 9; do cat large/piece.txt; done >large/nine.txt
packed() { python3 -c 'import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[2]).compress_size)' "$@"; }
for level in 1 6 12; do
    build --level "$level" large -o "large-$level.run" >/dev/null
    piece=$(packed "large-$level.run" piece.txt)
    nine=$(packed "large-$level.run" nine.txt)
    check "level $level: the large member packs as nine of its pieces ($nine against $piece)" \
        python3 -c "assert abs($nine - 9 * $piece) <= 9 * 8"
done
check "level 12 packs the large member tighter than level 6" \
    [ "$(packed large-12.run nine.txt)" -lt "$(packed large-6.run nine.txt)" ]
check "one thread gives the same bytes" sh -c \
    '"$VELKOR_BUILD" --linux --level 12 --jobs 1 large -o large-one.run >/dev/null && cmp large-12.run large-one.run'
check "unzip tests the pieces' stream" unzip -tq large-12.run
check "7-Zip tests it" 7z t large-12.run
check "Python reads it back" python3 -c "
import zipfile
z = zipfile.ZipFile('large-12.run')
assert z.read('nine.txt') == open('large/nine.txt', 'rb').read()"
check "the Linux program installs it" sh -c './large-12.run -s -d"$PWD/large-out" >/dev/null 2>&1 &&
    cmp large/nine.txt large-out/nine.txt'
finish_test
