#!/bin/sh
# windows.sh -- Windows installers made by velkor-build, with the win64 build's module: signed
# with a certificate chain made here (also one whose table passes 64 KiB), verified by
# osslsigncode and installed silently under Wine with their scripts; a changed byte found; the
# icon and version information read back by windres, objdump and the Windows API under Wine;
# a translated, an LZMA and a split installer; one with only the folder entries it needs.
. "$(dirname "$0")/lib.sh"
: "${VELKOR_WIN64_MODULE:?}" "${VELKOR_WINE_RUN:?}" "${WINEPREFIX:?}"
[ -f "$VELKOR_WIN64_MODULE" ] || { echo "no win64 module at $VELKOR_WIN64_MODULE: build the win64 preset"; exit 77; }
for tool in wine osslsigncode openssl x86_64-w64-mingw32-gcc x86_64-w64-mingw32-windres convert; do
    command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
done
export WINEPREFIX
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$WORK"' EXIT
# Wine links the profile's folders (the desktop among them) to the Linux home folder: they
# become folders of the prefix, so that no shortcut of a run lands in the home folder.
"$VELKOR_WINE_RUN" cmd /c exit </dev/null >/dev/null 2>&1
for link in "$WINEPREFIX/drive_c/users/$(id -un)"/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
done
cd "$WORK"
build() { "$VELKOR_BUILD" --module "$VELKOR_WIN64_MODULE" "$@"; }
C_DRIVE="$WINEPREFIX/drive_c"
# install EXE FOLDER: a silent run into C:\FOLDER; its exit code is in CODE.
install() {
    rm -rf "$C_DRIVE/$2"
    timeout -k 5 180 "$VELKOR_WINE_RUN" "$1" -s "-dC:\\$2" </dev/null >/dev/null 2>&1
    CODE=$?
}
# The Setup program runs on after the installer ends (it is not waited for): its file may come a
# moment later, some seconds on a machine busy with other work.
wait_for_setup() {
    ran_wait=0
    while [ ! -s "$C_DRIVE/$1/ran.txt" ] && [ $ran_wait -lt 300 ]; do
        sleep 0.1
        ran_wait=$((ran_wait + 1))
    done
}
installed() {
    wait_for_setup "$1"
    [ "$CODE" -eq 0 ] && [ -f "$C_DRIVE/$1/readme.txt" ] && [ "$(cat "$C_DRIVE/$1/sub/nested.txt")" = nested ] &&
        grep -q ran "$C_DRIVE/$1/ran.txt" && return 0
    echo "exit code $CODE; installed: $(cd "$C_DRIVE/$1" 2>/dev/null && find . -type f | tr '\n' ' ')"
    return 1
}

mkdir -p app/sub
printf 'readme\n' >app/readme.txt
printf 'nested\n' >app/sub/nested.txt
printf 'Title=Signed\r\nSilent=1\r\nSetup=cmd.exe /c echo ran>ran.txt\r\n' >script.txt

# A root, an intermediate and a signer whose key is kept under a password.
cat >ext.cnf <<'CNF'
[ca]
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
[leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
CNF
openssl req -x509 -newkey rsa:4096 -nodes -keyout root.key -out root.pem -days 30 \
    -subj "/CN=Velkor Test Root" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:4096 -nodes -keyout mid.key -out mid.csr -subj "/CN=Velkor Test Intermediate" 2>/dev/null
openssl x509 -req -in mid.csr -CA root.pem -CAkey root.key -CAcreateserial -out mid.pem -days 30 \
    -extfile ext.cnf -extensions ca 2>/dev/null
openssl req -newkey rsa:3072 -keyout leaf.key -passout pass:s3cret -out leaf.csr -subj "/CN=Velkor Test Signer" 2>/dev/null
openssl x509 -req -in leaf.csr -CA mid.pem -CAkey mid.key -CAcreateserial -out leaf.pem -days 30 \
    -extfile ext.cnf -extensions leaf 2>/dev/null
cat leaf.pem mid.pem root.pem >chain.pem
export SIGN_PASSWORD=s3cret
sign="--sign --cert chain.pem --key leaf.key --pass-env SIGN_PASSWORD"

# Signed: verified, the chain's table several KiB, installed with its script.
check "a signed installer is built" build app --script script.txt $sign -o signed.exe
check "osslsigncode verifies it" osslsigncode verify -CAfile root.pem -in signed.exe
table=$("$VELKOR_BUILD" check signed.exe | sed -n 's/.*a certificate table of \([0-9]*\) bytes.*/\1/p')
check "the certificate table holds the chain (several KiB)" [ "${table:-0}" -gt 4096 ]
check "velkor-build check finds it whole and signed" "$VELKOR_BUILD" check signed.exe
# The README's five-minute script as written there: no findings, and its installer installs,
# makes the desktop shortcut and runs Setup.
awk '/<!-- five-minute script -->/ { f = 1; next } f == 1 && /^```/ { f = 2; next }
    f == 2 && /^```/ { exit } f == 2 { print }' "$VELKOR_SOURCE_DIR/README.md" >five.txt
check "the README's script is five lines" [ "$(wc -l <five.txt)" -eq 5 ]
check "the README's script has no findings" sh -c '"$VELKOR_BUILD" check --strict five.txt | grep -qx "five.txt: no findings"'
check "the README's command builds it" build app --script five.txt -o five.exe
install five.exe five
waited=0
while [ ! -s "$C_DRIVE/five/installed.txt" ] && [ $waited -lt 300 ]; do sleep 0.1; waited=$((waited + 1)); done
check "the README's installer installs and runs its Setup" sh -c \
    '[ '"$CODE"' -eq 0 ] && [ -f "'"$C_DRIVE"'/five/readme.txt" ] && grep -q installed "'"$C_DRIVE"'/five/installed.txt"'
check "the README's installer puts the shortcut on the desktop" sh -c \
    '[ -s "'"$C_DRIVE/users/$(id -un)"'/Desktop/Demo readme.lnk" ]'

# Names that differ only in case would land on one file on Windows: refused, each pair named;
# the Linux program keeps them apart.
mkdir -p cased/html && : >cased/html/Index.html && : >cased/html/index.html && : >cased/FAQ.html && : >cased/faq.html
check_fails "names that differ only in case are refused for Windows" '"html/Index.html" and "html/index.html"' \
    build cased -o cased.exe
check_fails "each pair is named" '2 pairs of names that differ only in case' build cased -o cased.exe
check "nothing is written for them" test ! -e cased.exe
check "the Linux program keeps them apart" sh -c '"$VELKOR_BUILD" --linux cased -o cased.run >/dev/null'

# Names Windows cannot hold as they are: a warning each, and the build goes on.
mkdir -p "odd/dir." odd/sub && : >odd/sub/nul.txt && : >odd/CON && : >"odd/trail " && : >odd/COM1.log &&
    : >odd/ok.txt && : >"odd/a:b" && : >odd/COM0
build odd -o odd.exe >odd.out 2>&1
check "names Windows cannot hold are warned about, one line each" sh -c '[ "$(grep -c "warning" odd.out)" -eq 6 ] &&
    grep -qF "warning: \"sub/nul.txt\": \"nul.txt\" names the device NUL on Windows" odd.out &&
    grep -qF "warning: \"dir./\": \"dir.\" ends in a dot, which Windows drops" odd.out &&
    grep -qF "warning: \"trail \": \"trail \" ends in a blank, which Windows drops" odd.out &&
    grep -qF "warning: \"a:b\": Windows refuses the character '"':'"' in a name" odd.out &&
    grep -qF "\"CON\" names the device CON" odd.out && grep -qF "\"COM1.log\" names the device COM1" odd.out &&
    test -f odd.exe'
check "the Linux program's installer warns of none of them" sh -c \
    '"$VELKOR_BUILD" --linux odd -o odd.run 2>&1 >/dev/null | grep -q warning && exit 1 || exit 0'

# A wrong password: one line naming the key, before anything is packed, and nothing written.
SIGN_PASSWORD=wrong build app --script script.txt $sign -o wrong.exe >wrong.out 2>&1
check "a wrong key password is one line that names the key" sh -c \
    '[ $(wc -l <wrong.out) -eq 1 ] && grep -q "^velkor-build: cannot sign with leaf.key: .*Wrong password" wrong.out'
check "nothing is written for a signer that cannot sign" test ! -e wrong.exe
check_fails "a missing key file is named" "nokey.key: No such file" \
    build app --sign --cert chain.pem --key nokey.key -o nokey.exe
install signed.exe signed
check "the signed installer installs silently under Wine, its Setup program run" installed signed
for n in 1 2; do SOURCE_DATE_EPOCH=1700000000 build app --script script.txt $sign -o "repeat$n.exe" >/dev/null; done
check "with SOURCE_DATE_EPOCH the signing time is fixed, and the signed bytes repeat" cmp repeat1.exe repeat2.exe
cp signed.exe changed.exe
offset=$(python3 -c 'import struct, zipfile
i = zipfile.ZipFile("changed.exe").getinfo("readme.txt")
f = open("changed.exe", "rb"); f.seek(i.header_offset + 26); n, e = struct.unpack("<HH", f.read(4))
print(i.header_offset + 30 + n + e + 2)')
printf 'X' | dd of=changed.exe bs=1 seek="$offset" conv=notrunc 2>/dev/null
check_fails "one changed byte in the archive fails the verification" "" osslsigncode verify -CAfile root.pem -in changed.exe
check_fails "velkor-build check finds the changed byte in the signature" \
    "error: the signature does not match the file: it was changed after signing" "$VELKOR_BUILD" check changed.exe
"$VELKOR_BUILD" check signed.exe >signed.out 2>&1
check "check names the signer" grep -qx "signed.exe: signed by /CN=Velkor Test Signer" signed.out
check "check says the chain is not trusted by the machine" \
    grep -q "^signed.exe: the signature matches the file; its chain is not trusted by this machine" signed.out
check "check verifies the signature against the given root" sh -c \
    '"$VELKOR_BUILD" check signed.exe --ca-file root.pem | grep -qx "signed.exe: the signature verifies against root.pem"'
check_fails "and velkor-build check" "readme.txt: CRC failed" "$VELKOR_BUILD" check changed.exe

# A certificate table larger than the archive comment's reach: a filler certificate with
# thousands of names.
python3 -c "print('[req]\ndistinguished_name=dn\n[dn]\n[ext]\nsubjectAltName=' + ','.join('DNS:filler-%05d.velkor.test' % i for i in range(3000)))" >filler.cnf
openssl req -x509 -newkey rsa:2048 -nodes -keyout filler.key -out filler.pem -days 30 -subj /CN=Filler \
    -config filler.cnf -extensions ext 2>/dev/null
cat chain.pem filler.pem >big-chain.pem
check_fails "a root that did not sign the chain is an error" "its chain does not lead to filler.pem" \
    "$VELKOR_BUILD" check signed.exe --ca-file filler.pem
check "signed with a table past 64 KiB" build app --script script.txt --sign --cert big-chain.pem --key leaf.key \
    --pass-env SIGN_PASSWORD -o big.exe
table=$("$VELKOR_BUILD" check big.exe | sed -n 's/.*a certificate table of \([0-9]*\) bytes.*/\1/p')
check "its table passes 64 KiB" [ "${table:-0}" -gt 65536 ]
check "osslsigncode verifies it" osslsigncode verify -CAfile root.pem -in big.exe
install big.exe big
check "the module finds its archive and its script before that table" installed big

# A time stamp from an RFC 3161 authority: a small HTTP server that answers with openssl ts.
cat >tsa.ext <<'CNF'
[tsa]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=critical,timeStamping
CNF
openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Velkor Test TSA" 2>/dev/null
openssl x509 -req -in tsa.csr -CA root.pem -CAkey root.key -CAcreateserial -out tsa.pem -days 30 \
    -extfile tsa.ext -extensions tsa 2>/dev/null
echo 01 >tsaserial
cat >tsa.cnf <<'CNF'
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = ./tsaserial
crypto_device = builtin
signer_cert = ./tsa.pem
certs = ./tsa.pem
signer_key = ./tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
cat >tsa.py <<'PY'
import http.server, subprocess, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "/dev/stdin",
                                "-out", "/dev/stdout"], input=query, capture_output=True, check=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
open(sys.argv[1] + ".part", "w").write(str(server.server_address[1]))
import os; os.rename(sys.argv[1] + ".part", sys.argv[1])
server.serve_forever()
PY
python3 tsa.py tsa.port &
tsa_pid=$!
trap 'kill "$tsa_pid" 2>/dev/null; wineserver -k >/dev/null 2>&1; rm -rf "$WORK"' EXIT
for i in 1 2 3 4 5 6 7 8 9 10; do [ -f tsa.port ] && break; sleep 0.5; done
check "signed with a time stamp" build app --script script.txt $sign --timestamp "http://127.0.0.1:$(cat tsa.port)/" -o stamped.exe
check "osslsigncode verifies the time stamp" sh -c 'osslsigncode verify -CAfile root.pem -TSA-CAfile root.pem \
    -in stamped.exe 2>&1 | grep -q "Timestamp Server Signature verification: ok"'
kill "$tsa_pid"
check_fails "a time stamp authority that does not answer fails the build" "velkor-build: signing failed: HTTP failure" \
    build app $sign --timestamp "http://127.0.0.1:$(cat tsa.port)/" -o unstamped.exe

# PKCS#12, and the password's ways.
openssl pkcs12 -export -in leaf.pem -inkey leaf.key -passin pass:s3cret -certfile mid.pem -out signer.p12 \
    -passout pass:p12pass 2>/dev/null
check "signed from a PKCS#12 file" sh -c 'P12=p12pass "$VELKOR_BUILD" --module "$VELKOR_WIN64_MODULE" app \
    --sign --pkcs12 signer.p12 --pass-env P12 -o p12.exe >/dev/null && osslsigncode verify -CAfile root.pem -in p12.exe'
check_fails "a password on the command line is refused" "no password on the command line" \
    build app --sign --pkcs12 signer.p12 --pass p12pass -o x.exe
check_fails "a wrong password fails the build before packing" "cannot sign with signer.p12: Failed to parse PKCS#12 file" \
    sh -c 'BAD=wrong "$VELKOR_BUILD" --module "$VELKOR_WIN64_MODULE" app --sign --pkcs12 signer.p12 --pass-env BAD -o wrong.exe'
check "and leaves no installer behind" test ! -e wrong.exe
check_fails "an unset password variable" "the variable is not set" build app $sign --pass-env NOT_SET_HERE -o x.exe

# The installer's icon and version information: windres and objdump read them, and Windows
# shows them (Wine's version and icon functions on the installer).
convert -size 48x48 xc:red -define icon:auto-resize=48,32,16 red.ico
x86_64-w64-mingw32-gcc -municode -O2 -o probe.exe "$(dirname "$0")/resource_probe.c" -lversion -lgdi32 -luser32 -lshell32
check "an installer with its own icon and version, signed" build app --script script.txt --icon red.ico \
    --version-info "ProductName=Velkor Demo" --version-info ProductVersion=2.5.1 \
    --version-info "CompanyName=Demo Company" --version-info "FileDescription=Demo Setup" \
    --version-info "LegalCopyright=(c) Demo" $sign -o product.exe
check "osslsigncode verifies it" osslsigncode verify -CAfile root.pem -in product.exe
check "windres reads its version information" sh -c 'x86_64-w64-mingw32-windres -i product.exe -O rc 2>/dev/null |
    grep -q "VALUE \"ProductName\", \"Velkor Demo\""'
check "objdump lists its resource directory" sh -c 'x86_64-w64-mingw32-objdump -p product.exe | grep -q "Resource Directory"'
"$VELKOR_WINE_RUN" probe.exe product.exe ProductName ProductVersion CompanyName FileDescription LegalCopyright \
    </dev/null 2>/dev/null | tr -d '\r' >probe.txt
cat >expected.txt <<'TXT'
ProductName=Velkor Demo
ProductVersion=2.5.1
CompanyName=Demo Company
FileDescription=Demo Setup
LegalCopyright=(c) Demo
version=2.5.1.0
icons=1
icon=32x32 rgb=ff0000
TXT
check "Windows reads the product's version and icon" cmp probe.txt expected.txt
"$VELKOR_BUILD" check product.exe >product.out 2>&1
check "check shows the installer's icon" grep -qx "product.exe: icon: 48x48, 32x32, 16x16" product.out
check "check shows its version information" grep -qx "product.exe: version information: ProductName=Velkor Demo, ProductVersion=2.5.1, CompanyName=Demo Company, FileDescription=Demo Setup, LegalCopyright=(c) Demo, FileVersion=2.5.1" product.out
install product.exe product
check "it installs" installed product
"$VELKOR_WINE_RUN" probe.exe "$VELKOR_WIN64_MODULE" ProductName </dev/null 2>/dev/null | tr -d '\r' >module.txt
check "the module has a version of its own" grep -qx "ProductName=Velkor SFX" module.txt
build app --icon red.ico -o unsigned.exe >/dev/null
check "the PE checksum of the unsigned installer is right" python3 - unsigned.exe <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64
stored = struct.unpack_from("<I", data, at)[0]
data[at:at + 4] = b"\0\0\0\0"
if len(data) % 2: data.append(0)
total = 0
for (word,) in struct.iter_unpack("<H", data):
    total += word
    total = (total & 0xFFFF) + (total >> 16)
total = (total & 0xFFFF) + (total >> 16)
sys.exit(0 if stored == total + len(open(sys.argv[1], "rb").read()) else 1)
PY

# Translated: the block between the module and the archive, checked against the module's own
# resources; a misspelt dialog text stops the build.
check "an LZMA installer, signed" build app --script script.txt --method lzma $sign -o lzma.exe
check "velkor-build checks it" "$VELKOR_BUILD" check lzma.exe
install lzma.exe lzma
check "it installs under Wine" installed lzma

check "a German installer" build app --script script.txt --translation "$VELKOR_SOURCE_DIR/translations/de.txt" -o de.exe
records=$(grep -c '^message\|^title\|^dialog\|^size\|^direction' "$VELKOR_SOURCE_DIR/translations/de.txt")
check "its block is checked against the module" sh -c '"$VELKOR_BUILD" check de.exe | grep -q "message block of $0 records checked"' "$records"
install de.exe german
check "it installs" installed german
sed 's/| Bro&wse... |/| Browse... |/' "$VELKOR_SOURCE_DIR/translations/de.txt" >misspelt.txt
check_fails "a control text the dialog does not have" 'STARTDLG has no text "Browse..."; did you mean "Bro&wse..."?' \
    build app --translation misspelt.txt -o misspelt.exe

# Split and signed: the module reads the volumes beside it.
mkdir split
for i in $(seq 1 6); do head -c 30000 /dev/urandom >"split/part$i.bin"; done
cp -r app/* split/
check "a split, signed installer" build split --script script.txt --split 64k $sign -o vol.exe
check "in volumes" test -f vol.z02
check "osslsigncode verifies its last part" osslsigncode verify -CAfile root.pem -in vol.exe
check "velkor-build checks every volume" "$VELKOR_BUILD" check vol.exe
install vol.exe split
wait_for_setup split
check "it installs under Wine from its volumes" sh -c \
    '[ "$1" -eq 0 ] && cmp split/part6.bin "$2/part6.bin" && [ -f "$2/ran.txt" ]' sh "$CODE" "$C_DRIVE/split"

# Only the folder entries a folder needs, files that repeat others, and a member beyond the
# whole-member limit in pieces at level 12: the module makes every folder on the way.
mkdir -p compact/empty compact/plain/sub compact/dated compact/holder/inner
printf 'deep\n' >compact/plain/sub/deep.txt
printf 'dated\n' >compact/dated/file.txt
seq 1 3000 >compact/a.txt
cp compact/a.txt compact/plain/a-copy.txt
seq 1 2000000 | head -c $((8 << 20)) >piece.txt
for i in 1 2 3 4 5 6 7 8 9; do cat piece.txt; done >compact/nine.txt
touch -d '2001-02-03 04:05:06' compact/dated
for method in deflate lzma; do
    check "a compact installer ($method, level 12)" build --method $method --level 12 compact -o compact-$method.exe
    install compact-$method.exe compact-$method
    check "it installs every file and folder under Wine ($method)" sh -c \
        '[ "$1" -eq 0 ] && diff -r compact "$2"' sh "$CODE" "$C_DRIVE/compact-$method"
done
check "no entry for the folders a file names" sh -c '! unzip -Z1 compact-deflate.exe 2>/dev/null | grep -qx -e plain/ -e plain/sub/ -e holder/'
finish_test
