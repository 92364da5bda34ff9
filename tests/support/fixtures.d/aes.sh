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
# An empty member (its data are the salt, the verifier and the code alone) and a file packed
# with Deflate beside it.
(cd "$out" && : > empty && 7z a -tzip -mem=AES256 -pvelkor-secret empty.zip empty plain.txt >/dev/null)
# Members of all three kinds in one archive: AES, the traditional cipher and none.
(cd "$out" && cp plain.txt traditional.txt && cp plain.txt open.txt &&
  7z a -tzip -mem=AES256 -pvelkor-secret mixed.zip plain.txt >/dev/null &&
  7z a -tzip -mem=ZipCrypto -pvelkor-secret mixed.zip traditional.txt >/dev/null &&
  7z a -tzip mixed.zip open.txt >/dev/null)
