#!/bin/sh
# run.sh -- the whole benchmark in one command: the decoder and CRC-32 microbenchmarks against
# zlib and libdeflate, then full extraction of installers against unzip, 7z and bsdtar.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/install-deps.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc 2>/dev/null || echo 2)" --target velkor-sfx inflate_bench
echo "=== decoder and CRC-32 (bytes per second; higher is better)"
build/linux/bench/inflate_bench --benchmark_min_time=1
echo "=== full extraction (median wall time; ours/peer below 1.00 means ours is faster)"
python3 bench/extract_bench.py --program build/linux/velkor-sfx "$@"
