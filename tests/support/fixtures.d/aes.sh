#!/bin/sh
# aes.sh -- members that 7-Zip encrypts with AES (128, 192 and 256-bit keys, stored so that the
# plain bytes can be compared) under a known password, into <out>/aes, beside the file packed.
set -eu
out=$1/aes
rm -rf "$out"
mkdir -p "$out"
python3 - "$out/plain.txt" <<'PY'
import sys
text = "".join("Line %d of a member that AES keeps from other eyes.\n" % i for i in range(40))
open(sys.argv[1], "w").write(text)
PY
for bits in 128 192 256; do
  (cd "$out" && 7z a -tzip -mx=0 "-mem=AES$bits" -pvelkor-secret "aes$bits.zip" plain.txt >/dev/null)
done
