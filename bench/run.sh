#!/bin/sh
# run.sh -- the whole benchmark in one command: the decoder against zlib and libdeflate, the
# LZMA decoder against liblzma, xz and Python, the installer sizes with Deflate and LZMA, the
# cipher and CRC-32 microbenchmarks, then full extraction of installers against unzip, 7z and
# bsdtar. Each microbenchmark runs several times, interleaved with the others; the ratios at
# the end of each table come from the best runs, the steadiest figure on a shared machine.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/install-deps.sh >/dev/null
cmake --preset linux >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake --build --preset linux -j "$jobs" --target velkor-sfx inflate_bench cipher_bench aes_bench lzma_bench
repeat="--benchmark_min_time=0.3 --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true"
echo "=== decoder (output bytes per second; higher is better)"
# shellcheck disable=SC2086
build/linux/bench/inflate_bench $repeat
echo "=== LZMA decoder on one core against liblzma, xz -d and Python's lzma (higher is better)"
# shellcheck disable=SC2086
build/linux/bench/lzma_bench $repeat
echo "=== installer sizes, Deflate and LZMA"
sh bench/lzma_sizes.sh
echo "=== traditional cipher and CRC-32 (bytes per second; higher is better)"
# shellcheck disable=SC2086
build/linux/bench/cipher_bench $repeat
echo "=== AES-256-CTR, HMAC-SHA1 and the key derivation on one core, against openssl speed"
build/linux/bench/aes_bench
echo "=== full extraction (median wall time; ours/peer below 1.00 means ours is faster)"
python3 bench/extract_bench.py --program build/linux/velkor-sfx "$@"
