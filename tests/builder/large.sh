#!/bin/sh
# large.sh -- a member of 5 GiB (a sparse file: it takes no disk space) is packed in bounded
# memory and with ZIP64 sizes; unzip and 7-Zip test it. Peak memory is the builder's own
# VmHWM (--stats), which must stay far below the member's size.
. "$(dirname "$0")/lib.sh"
cd "$WORK"

mkdir src
truncate -s 5G src/huge.bin || exit 77
printf 'tail\n' >src/after.txt
# Data that is not all zeros, at both ends and across a piece boundary.
printf 'start' | dd of=src/huge.bin conv=notrunc 2>/dev/null
printf 'middle' | dd of=src/huge.bin bs=1 seek=$(((8 << 20) - 3)) conv=notrunc 2>/dev/null
printf 'end' | dd of=src/huge.bin bs=1 seek=$(((5 << 30) - 3)) conv=notrunc 2>/dev/null

"$VELKOR_BUILD" --linux --jobs 4 --stats src -o big.run >build.out 2>&1
cat build.out
check "built" test -s big.run
peak=$(sed -n 's/^velkor-build: peak resident memory \([0-9]*\) bytes.*/\1/p' build.out)
check "peak memory under 768 MiB for a 5 GiB member" [ "${peak:-999999999999}" -lt $((768 << 20)) ]
check "unzip tests the 5 GiB member" unzip -tq big.run
check "7-Zip tests it" 7z t big.run
check "its sizes in a ZIP64 field" sh -c 'python3 - <<PY
import zipfile
i = zipfile.ZipFile("big.run").getinfo("huge.bin")
assert i.file_size == 5 << 30, i.file_size
assert i.extra[:2] == b"\x01\x00", i.extra
PY'
check "velkor-build checks it" "$VELKOR_BUILD" check big.run

# More members than the end record counts: the ZIP64 end record and its locator.
mkdir counted
python3 -c "
import os
for i in range(70000):
    d = 'counted/%02d' % (i % 100)
    os.makedirs(d, exist_ok=True)
    open('%s/%05d' % (d, i), 'w').close()"
"$VELKOR_BUILD" --linux counted -o counted.run >/dev/null
check "70000 members (their folders made on the way): unzip tests them" unzip -tq counted.run
check "the counts in a ZIP64 end record" python3 -c "
import struct; d = open('counted.run', 'rb').read(); e = d.rfind(b'PK\x05\x06')
assert struct.unpack_from('<H', d, e + 10)[0] == 0xFFFF
assert d[e - 20:e - 16] == b'PK\x06\x07'
z = d[struct.unpack_from('<Q', d, e - 12)[0]:]
assert z[:4] == b'PK\x06\x06' and struct.unpack_from('<Q', z, 32)[0] == 70000"
check "the Linux program installs them" sh -c './counted.run -s -d"$PWD/counted-out" >/dev/null 2>&1 &&
    [ $(find counted-out -type f | wc -l) -eq 70000 ]'
finish_test
