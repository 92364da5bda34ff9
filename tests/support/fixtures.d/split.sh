#!/bin/sh
# split.sh -- split archives as the tools make them, into <out>/split: Info-ZIP zip -s over
# 2000 small files, whose directory starts on an earlier volume and runs across volume
# boundaries (many-64k), three files, the middle one large, at a volume size that is no
# multiple of 8 KiB (big-70k) and at 64 KiB (big-64k), 7-Zip's pieces of the same three
# (7z-64k: setup.zip.001, ...), and Python's zipfile with exactly 65535 members and no ZIP64
# record (py-65535.zip).
set -eu
out=$1/split
rm -rf "$out"
mkdir -p "$out"
small=$out/small
three=$out/three
python3 - "$small" "$three" <<'PY'
import os, random, sys
small, three = sys.argv[1], sys.argv[2]
os.makedirs(small)
for i in range(2000):
    with open(os.path.join(small, "f%04d.txt" % i), "w") as f:
        f.write("small file %d\n" % i * 3)
os.makedirs(three)
rnd = random.Random(77)
for name, data in (("a.txt", b"first\n"), ("big.bin", bytes(rnd.randrange(256) for _ in range(200000))),
                   ("z.txt", b"last\n")):
    with open(os.path.join(three, name), "wb") as f:
        f.write(data)
PY
mkdir -p "$out/many-64k" "$out/big-70k" "$out/big-64k" "$out/7z-64k"
(cd "$small" && zip -q -r -s 64k "$out/many-64k/setup.zip" .)
(cd "$three" && zip -q -s 70k "$out/big-70k/setup.zip" a.txt big.bin z.txt)
(cd "$three" && zip -q -s 64k "$out/big-64k/setup.zip" a.txt big.bin z.txt)
(cd "$three" && 7z a -tzip -v64k -bd -bso0 -bsp0 "$out/7z-64k/setup.zip" a.txt big.bin z.txt >/dev/null)

# The cases must be what they claim: the directory of many-64k starts on an earlier disk than
# the end record's and spans more than one volume.
python3 - "$out/many-64k/setup.zip" <<'PY'
import os, struct, sys
data = open(sys.argv[1], "rb").read()
end = data.rfind(b"PK\x05\x06")
this_disk, central_disk = struct.unpack("<HH", data[end + 4:end + 8])
size, offset = struct.unpack("<II", data[end + 12:end + 20])
first = os.path.getsize(sys.argv[1][:-3] + "z%02d" % (central_disk + 1))
if not (central_disk + 1 < this_disk and offset + size > first):
    sys.exit("many-64k: directory on disks %d..%d, expected it to start earlier and span"
             % (central_disk, this_disk))
PY

python3 - "$out/py-65535.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(65535):
        z.writestr("d/%05d.txt" % i, b"")
data = open(sys.argv[1], "rb").read()
if b"PK\x06\x06" in data[-200:]:
    sys.exit("py-65535.zip: zipfile wrote a ZIP64 record")
PY
