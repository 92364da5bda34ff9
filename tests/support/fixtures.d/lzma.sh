#!/bin/sh
# lzma.sh -- LZMA member data (ZIP method 14: the 4-byte header, the five property bytes, the
# stream) as 7-Zip and Python's lzma module and zipfile write it, into <out>/lzma: for each
# case NAME.packed and NAME.plain, and a line "NAME MARKER" in cases.txt (MARKER 1 when the
# writer set the flag of an end marker).
set -eu
out=$1/lzma
rm -rf "$out"
mkdir -p "$out/work"

python3 - "$out" <<'EOF'
import lzma, os, random, struct, sys, zipfile
out = sys.argv[1]
rnd = random.Random(20270104)
text = "".join("Line %d of a text that repeats its words, %s.\n" % (i, "abc" * (i % 7))
               for i in range(3000)).encode()
# Random blocks, each repeated much later: a dictionary of 64 KiB cannot reach back to them.
block = bytes(rnd.randrange(256) for _ in range(100000))
far = block + bytes(rnd.randrange(256) for _ in range(50000)) + block
samples = {
    "text": text,
    "empty": b"",
    "one": b"A",
    # One byte and then matches of the longest length, over and over.
    "long_matches": b"z" * 300000,
    "far": far,
    "binary": bytes((i * 7 + (i >> 9)) & 0xFF for i in range(200000)),
}
for name, data in samples.items():
    open(os.path.join(out, "work", name), "wb").write(data)

cases = []
def put(name, packed, plain, marker):
    open(os.path.join(out, name + ".packed"), "wb").write(packed)
    open(os.path.join(out, name + ".plain"), "wb").write(plain)
    cases.append("%s %d" % (name, marker))

# Python's lzma module: a raw LZMA1 stream always ends in a marker.
def raw(data, **options):
    f = dict(id=lzma.FILTER_LZMA1, **options)
    stream = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[f])
    props = lzma._encode_filter_properties(f)
    return struct.pack("<BBH", 9, 20, len(props)) + props + stream

put("py_text", raw(text), text, 1)
put("py_empty", raw(b""), b"", 1)
put("py_one", raw(b"A"), b"A", 1)
put("py_long_matches", raw(samples["long_matches"]), samples["long_matches"], 1)
put("py_lc0_lp4_pb0", raw(text, lc=0, lp=4, pb=0), text, 1)
put("py_lc4_lp0_pb4", raw(samples["binary"], lc=4, lp=0, pb=4), samples["binary"], 1)
put("py_lc1_lp1_pb1", raw(samples["binary"], lc=1, lp=1, pb=1), samples["binary"], 1)
put("py_far_dict_64k", raw(far, dict_size=65536), far, 1)
put("py_far_dict_4k", raw(far, dict_size=4096, preset=9), far, 1)

# Member data as the archivers write it, taken from their archives by the local header.
def members(path):
    data = open(path, "rb").read()
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            at = info.header_offset
            n, e = struct.unpack("<HH", data[at + 26:at + 30])
            start = at + 30 + n + e
            yield info, data[start:start + info.compress_size], z.read(info)

with zipfile.ZipFile(os.path.join(out, "work", "py.zip"), "w", zipfile.ZIP_LZMA) as z:
    for name in ("text", "one", "empty", "far"):
        z.writestr(name, samples[name])
for info, packed, plain in members(os.path.join(out, "work", "py.zip")):
    assert info.compress_type == 14
    put("zipfile_" + info.filename, packed, plain, (info.flag_bits >> 1) & 1)
open(os.path.join(out, "cases.txt"), "w").write("\n".join(cases) + "\n")
EOF

# 7-Zip writes an end marker unless told not to (eos=off); tiny files it stores, and those are
# left out.
cd "$out/work"
sz() { 7z a -tzip -bd -bso0 -bsp0 "$@" text long_matches far binary >/dev/null; }
sz -mm=LZMA 7z.zip
sz -mm=LZMA:eos=off 7z-no-eos.zip
sz -mm=LZMA:lc=0:lp=2:pb=0:d=64k:eos=off 7z-lp2.zip
sz -mm=LZMA:d=4k:eos=off 7z-d4k.zip
python3 - "$out" <<'EOF'
import os, struct, sys, zipfile
out = sys.argv[1]
cases = []
for archive in ("7z.zip", "7z-no-eos.zip", "7z-lp2.zip", "7z-d4k.zip"):
    path = os.path.join(out, "work", archive)
    data = open(path, "rb").read()
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            if info.compress_type != 14:
                continue
            at = info.header_offset
            n, e = struct.unpack("<HH", data[at + 26:at + 30])
            start = at + 30 + n + e
            name = archive[:-4].replace("-", "_") + "_" + info.filename
            open(os.path.join(out, name + ".packed"), "wb").write(
                data[start:start + info.compress_size])
            open(os.path.join(out, name + ".plain"), "wb").write(z.read(info))
            cases.append("%s %d" % (name, (info.flag_bits >> 1) & 1))
open(os.path.join(out, "cases.txt"), "a").write("\n".join(cases) + "\n")
EOF
rm -rf "$out/work"
