#!/bin/sh
# hostile.sh -- archives that Python's zipfile writes as asked, however hostile, into
# <out>/hostile: member names that try to leave the destination (zipfile stores them as given,
# and marks the ones that are not ASCII as UTF-8), and a member that inflates about a
# thousandfold.
set -eu
out=$1/hostile
rm -rf "$out"
mkdir -p "$out"
python3 - "$out" <<'PY'
import sys, zipfile
out = sys.argv[1]
names = [
    "../up.txt", "..\\back.txt", "/abs.txt", "C:\\drive.txt", "\\\\srv\\share\\unc.txt",
    "a/../../b.txt", "x:y.txt", "\\\\?\\C:\\long.txt",
    "..\uff0fslash.txt", "..\uff3cbackslash.txt", "..\u2215division.txt",
]
with zipfile.ZipFile(out + "/py-escapes.zip", "w") as z:
    for i, name in enumerate(names):
        info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))
        z.writestr(info, ("member %d\n" % i).encode())
with zipfile.ZipFile(out + "/py-bomb.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr(zipfile.ZipInfo("zeros.bin", (2020, 1, 2, 3, 4, 6)), bytes(8 << 20),
               compress_type=zipfile.ZIP_DEFLATED)
PY
