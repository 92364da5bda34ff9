#!/bin/sh
# tools.sh -- a small source tree and the archives that Info-ZIP zip, 7-Zip and Python's
# zipfile make of it, into <out>/tools. The tree is kept beside the archives, with a manifest
# (kind, size, modification time as seconds since 1970 UTC, path) that the tests compare with.
# Every run starts from scratch, so the result never depends on an earlier one.
set -eu
out=$1/tools
rm -rf "$out"
mkdir -p "$out"
tree=$out/tree
utf8name='grüße-café.txt'

# The files' bytes: text, pseudo-random binary (fixed seed), empty, both sides of 64 KiB, and
# one large incompressible file so that a 64 KiB split has several volumes.
python3 - "$tree" "$utf8name" <<'EOF'
import os, random, sys
tree, utf8name = sys.argv[1], sys.argv[2]
rnd = random.Random(20240315)
def put(rel, data):
    path = os.path.join(tree, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
text = "".join("Line %d of the readme, with some words that repeat.\r\n" % i for i in range(60))
put("readme.txt", text.encode())
put("data.bin", bytes(rnd.randrange(256) for _ in range(3000)))
put("empty.txt", b"")
put("b65536.bin", bytes((i * 7 + (i >> 9)) & 0xFF for i in range(65536)))
put("b65537.bin", bytes((i * 13 + (i >> 7)) & 0xFF for i in range(65537)))
put("big.bin", bytes(rnd.randrange(256) for _ in range(150000)))
put("folder/note.txt", b"A note in a folder.\n")
put("folder/sub/deep.txt", b"Two levels down.\n")
put(utf8name, "Ein Name mit Umlauten.\n".encode())
os.makedirs(os.path.join(tree, "folder", "empty"), exist_ok=True)
EOF

# Fixed, distinct, even-second times (MS-DOS times have 2-second steps); folders last, since
# creating their contents moved their times.
# File i (from 0) gets 2023-06-1i 1i:30:(20 + 2i).
i=0
for f in readme.txt data.bin empty.txt b65536.bin b65537.bin big.bin folder/note.txt \
         folder/sub/deep.txt "$utf8name"; do
  touch -t "2023061${i}1${i}30.$((i * 2 + 20))" "$tree/$f"
  i=$((i + 1))
done
touch -t 202201020304.06 "$tree/folder/sub" "$tree/folder/empty"
touch -t 202112312358.58 "$tree/folder"

python3 - "$tree" > "$out/tree.manifest" <<'EOF'
import os, sys
tree = sys.argv[1]
rows = []
for root, dirs, files in os.walk(tree):
    for d in dirs:
        p = os.path.join(root, d)
        rows.append(("D", 0, int(os.stat(p).st_mtime), os.path.relpath(p, tree)))
    for f in files:
        p = os.path.join(root, f)
        st = os.stat(p)
        rows.append(("F", st.st_size, int(st.st_mtime), os.path.relpath(p, tree)))
for kind, size, mtime, rel in sorted(rows, key=lambda r: r[3]):
    print("%s\t%d\t%d\t%s" % (kind, size, mtime, rel))
EOF

# A stand-in for the program in front of an archive: no "P" byte at all, so it can hold no
# record signature.
python3 -c "
import random, sys
r = random.Random(5)
sys.stdout.buffer.write(bytes(b if b != 0x50 else 0x51 for b in (r.randrange(256) for _ in range(6000))))
" > "$out/prefix.bin"

# Info-ZIP zip stores the UTF-8 name without the UTF-8 flag, so its archives leave it out.
cd "$tree"
izip() { zip -q -r "$@" . -x "$utf8name"; }
izip -0 "$out/zip-stored.zip"
izip -9 "$out/zip-9.zip"
# zip draws the encryption headers at random, and one wrong password in 256 passes a member's
# one-byte check. Draw again until the empty password fails every member's check, so that a
# run without a password has one outcome only.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  rm -f "$out/zip-crypt.zip"
  izip -P secret "$out/zip-crypt.zip"
  python3 - "$out/zip-crypt.zip" <<'EOF2' && break
import struct, sys, zipfile
table = []
for n in range(256):
    c = n
    for _ in range(8):
        c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
    table.append(c)
def crc_step(crc, b):
    return table[(crc ^ b) & 0xFF] ^ (crc >> 8)
data = open(sys.argv[1], "rb").read()
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    if not info.flag_bits & 1:
        continue
    at = info.header_offset
    flags, dos_time = struct.unpack("<H2xH", data[at + 6:at + 12])
    name_len, extra_len = struct.unpack("<HH", data[at + 26:at + 30])
    header = data[at + 30 + name_len + extra_len:][:12]
    k0, k1, k2 = 0x12345678, 0x23456789, 0x34567890  # the keys after an empty password
    for b in header:
        t = (k2 | 2) & 0xFFFF
        p = b ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        k0 = crc_step(k0, p)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = crc_step(k2, k1 >> 24)
    check = (dos_time >> 8) if flags & 8 else (info.CRC >> 24)
    if p == check:
        sys.exit(1)
EOF2
  [ "$attempt" -lt 10 ] || { echo "zip-crypt.zip: no draw failed the empty password" >&2; exit 1; }
done
izip -fz "$out/zip-fz.zip"
echo "Archive comment written by zip -z." | izip -z "$out/zip-comment.zip"
mkdir -p "$out/split"
izip -s 64k "$out/split/setup.zip"
# Output to a pipe: the sizes and CRC follow each member's data in a data descriptor.
zip -q -r - . -x "$utf8name" | cat > "$out/zip-pipe-out.zip"
# Input from a pipe: one member named "-" of unknown size when it was written.
cat readme.txt | zip -q "$out/zip-pipe-in.zip" -
# Offsets counted from the file's start: zip -A after the archive was put behind the prefix.
cat "$out/prefix.bin" "$out/zip-9.zip" > "$out/zip-adjusted.exe"
zip -q -A "$out/zip-adjusted.exe"

sz() { 7z a -tzip -bd -bso0 -bsp0 "$@" '*' >/dev/null; }
sz -mm=Deflate64 "$out/7z-deflate64.zip"
sz -mem=ZipCrypto -psecret "$out/7z-zipcrypto.zip"
sz -mem=AES256 -psecret "$out/7z-aes.zip"
sz -mem=AES128 -mm=Deflate64 -psecret "$out/7z-aes128-deflate64.zip"
sz -mem=AES192 -mx0 -psecret "$out/7z-aes192-stored.zip"
# Another producer of AES members: libarchive's, which writes a data descriptor after each.
LC_ALL=C.UTF-8 bsdtar --format zip --options zip:encryption=aes256 --passphrase secret \
  -cf "$out/bsdtar-aes.zip" ./*
sz -mm=BZip2 "$out/7z-bzip2.zip"
sz -mm=LZMA "$out/7z-lzma.zip"
sz -mm=LZMA:eos=off "$out/7z-lzma-no-eos.zip"

python3 - "$tree" "$out" <<'EOF'
import io, os, sys, zipfile
tree, out = sys.argv[1], sys.argv[2]
names = []
for root, dirs, files in os.walk(tree):
    dirs.sort()
    for d in dirs:
        names.append(os.path.relpath(os.path.join(root, d), tree))
    for f in sorted(files):
        names.append(os.path.relpath(os.path.join(root, f), tree))

def fill(z, method=zipfile.ZIP_DEFLATED):
    for rel in names:
        info = zipfile.ZipInfo.from_file(os.path.join(tree, rel), rel)
        if info.is_dir():
            z.writestr(info, b"")
        else:
            info.compress_type = method
            with open(os.path.join(tree, rel), "rb") as f:
                z.writestr(info, f.read())

# UTF-8 names get the UTF-8 flag from zipfile itself.
with zipfile.ZipFile(os.path.join(out, "py.zip"), "w") as z:
    fill(z)
with zipfile.ZipFile(os.path.join(out, "py-lzma.zip"), "w") as z:
    fill(z, zipfile.ZIP_LZMA)

# An unseekable stream: zipfile writes data descriptors it cannot go back to fill in.
class Unseekable(io.RawIOBase):
    def __init__(self, f):
        self.f = f
    def writable(self):
        return True
    def write(self, b):
        return self.f.write(b)
    def seekable(self):
        return False
    def tell(self):
        raise OSError("not seekable")
with open(os.path.join(out, "py-stream.zip"), "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw), "w") as z:
        fill(z)
EOF

# The split archive must hold its whole central directory on the last disk, which is what a
# split installer reads from its own file.
python3 - "$out/split/setup.zip" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
end = data.rfind(b"PK\x05\x06")
this_disk, central_disk = struct.unpack("<HH", data[end + 4:end + 8])
if this_disk < 2 or central_disk != this_disk:
    sys.exit("split archive: disks %d/%d, expected several and the directory on the last"
             % (this_disk, central_disk))
EOF

# What each archive holds, as Python's zipfile reads it: method, flags and name per member
# (tab-separated), so that the tests know which members a tool stored, packed or encrypted.
python3 - "$out" <<'EOF2'
import os, sys, zipfile
out = sys.argv[1]
for name in sorted(os.listdir(out)):
    if not (name.endswith(".zip") or name.endswith(".exe")):
        continue
    with zipfile.ZipFile(os.path.join(out, name)) as z, \
            open(os.path.join(out, name + ".members"), "w", encoding="utf-8") as f:
        for info in z.infolist():
            f.write("%d\t%d\t%s\n" % (info.compress_type, info.flag_bits, info.filename))
EOF2
