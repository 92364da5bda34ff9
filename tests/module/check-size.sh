#!/bin/sh
# check-size.sh MODULE -- the module, to which every installer's archive is appended, stays at
# or below 160 KiB.
limit=163840
size=$(wc -c <"$1") || exit 1
echo "module: $size bytes, limit $limit"
[ "$size" -le "$limit" ] || { echo "FAIL: the module grew past $limit bytes"; exit 1; }
