#!/bin/sh
# encrypt.sh -- installers whose members are encrypted: read back by 7-Zip, bsdtar and Python's
# zipfile where it can, installed by the Linux program through -p, their fields as written, a
# wrong password refused, the same bytes under SOURCE_DATE_EPOCH, passwords outside ASCII.
. "$(dirname "$0")/lib.sh"
cd "$WORK"
make_tree app
head -c $((70 << 20)) /dev/urandom >app/bin/large.bin  # packed in pieces
export PW='s3cret pass'

build() { "$VELKOR_BUILD" --linux --quiet "$@"; }

# installs ARCHIVE PASSWORD: the Linux program installs every file as it is in app.
installs() {
    rm -rf "$WORK/out" && mkdir "$WORK/out" &&
        { (cd "$WORK/out" && "$WORK/$1" "-p$2" -d . >"$WORK/install.log" 2>&1) ||
            { cat "$WORK/install.log"; return 1; }; } &&
        diff -r app out
}

# bsdtar_reads ARCHIVE: libarchive decrypts every file to what it was.
bsdtar_reads() {
    rm -rf "$WORK/bsd" && mkdir "$WORK/bsd" && (cd "$WORK/bsd" && bsdtar -xf "$WORK/$1" --passphrase "$PW") &&
        diff -r app bsd
}

# fields ARCHIVE: per file member: method, encryption flag, CRC and the AES block's version,
# strength and method ("-" without one).
fields() {
    python3 - "$1" <<'PY'
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        if i.is_dir():
            continue
        block = "-"
        e = i.extra
        while len(e) >= 4:
            tag, size = struct.unpack("<HH", e[:4])
            if tag == 0x9901:
                version, vendor, strength, method = struct.unpack("<H2sBH", e[4:11])
                block = "%d%s%d/%d" % (version, vendor.decode(), strength, method)
            e = e[4 + size:]
        print(i.filename, i.compress_type, i.flag_bits & 1, "%08x" % i.CRC, block)
PY
}

for kind in aes256 aes128 zipcrypto; do
    # Links are packed as what they lead to: bsdtar decrypts no AES link member.
    check "$kind: built" build --links follow --encrypt $kind --password-env PW app -o $kind.run
    check "$kind: 7-Zip tests every member with the password" 7z t "-p$PW" $kind.run
    check "$kind: bsdtar decrypts every file" bsdtar_reads $kind.run
    check "$kind: the Linux program installs every file" installs $kind.run "$PW"
    check_fails "$kind: a wrong password installs nothing" "Wrong password for readme.txt" \
        installs $kind.run wrong
    check "$kind: no file left by the wrong password" [ -z "$(find out -type f)" ]
done
check "a link member encrypted too" build --encrypt aes256 --password-env PW app -o links.run
check "the Linux program installs it" installs links.run "$PW"
check "... as a link" [ -L out/docs/readme-link.txt ]
fields aes256.run >aes256.fields
check "AES-256: method 99, encrypted, no CRC, block AE-2 strength 3 with the real method" \
    sh -c '! awk "\$2 != 99 || \$3 != 1 || \$4 != \"00000000\" || \$5 !~ /^2AE3\/(0|8)$/" aes256.fields | grep -q .'
fields aes128.run >aes128.fields
check "AES-128: the block's strength is 1" sh -c '! awk "\$5 !~ /^2AE1\//" aes128.fields | grep -q .'
fields zipcrypto.run >zipcrypto.fields
check "traditional cipher: encrypted, the real method and CRC, no AES block" \
    sh -c '! awk "\$3 != 1 || \$5 != \"-\" || \$2 == 99" zipcrypto.fields | grep -q .'
check "Python's zipfile checks the traditional cipher's members" python3 -c "
import sys, zipfile
z = zipfile.ZipFile('zipcrypto.run'); z.setpassword(b'$PW'); sys.exit(z.testzip() is not None)"

# The password never on the command line, and only with a cipher.
check_fails "--encrypt needs --password-env" "--encrypt and --password-env go together" \
    build --encrypt aes256 app -o x.run
check_fails "an unset variable is refused" "the variable is not set or empty" \
    env -u PW "$VELKOR_BUILD" --linux --encrypt aes256 --password-env PW app -o x.run
check_fails "an unknown cipher is refused" "--encrypt takes aes256, aes128 or zipcrypto" \
    build --encrypt aes512 --password-env PW app -o x.run

# Random salts: two builds differ; under SOURCE_DATE_EPOCH they are the same bytes.
rm -f app/bin/large.bin
build --encrypt aes256 --password-env PW app -o r1.run
build --encrypt aes256 --password-env PW app -o r2.run
check "random salts: two builds differ" sh -c '! cmp -s r1.run r2.run'
SOURCE_DATE_EPOCH=1700000000 build --encrypt aes256 --password-env PW app -o s1.run
SOURCE_DATE_EPOCH=1700000000 build --encrypt aes256 --password-env PW --jobs 1 app -o s2.run
check "SOURCE_DATE_EPOCH: the same bytes" cmp s1.run s2.run
check "SOURCE_DATE_EPOCH: still installs" installs s1.run "$PW"
SOURCE_DATE_EPOCH=1700000000 build --encrypt zipcrypto --password-env PW app -o s3.run
SOURCE_DATE_EPOCH=1700000000 build --encrypt zipcrypto --password-env PW app -o s4.run
check "SOURCE_DATE_EPOCH, traditional cipher: the same bytes" cmp s3.run s4.run

# A password outside ASCII as UTF-8 (most producers) and as a single-byte code page (7-Zip on
# Windows): the Linux program's UTF-8 password opens both.
PW=$(printf 'p\303\244ss') build --encrypt aes256 --password-env PW app -o utf8.run
PW=$(printf 'p\344ss') build --encrypt aes256 --password-env PW app -o latin1.run
check "a UTF-8 password" installs utf8.run "$(printf 'p\303\244ss')"
check "the same password in the single-byte form" installs latin1.run "$(printf 'p\303\244ss')"
finish_test
