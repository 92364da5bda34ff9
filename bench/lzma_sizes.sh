#!/bin/sh
# lzma_sizes.sh -- an installer of a machine payload (default /usr/include) made by velkor-build
# with Deflate and with LZMA at the default level: both sizes and their ratio, the time each
# build took, and the time the Linux program takes to install each on one worker and with its
# default workers (medians of 3, into a fresh folder each time).
#   sh bench/lzma_sizes.sh [FOLDER]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
payload=${1:-/usr/include}
build=$top/build/linux
cmake --preset linux -S "$top" >/dev/null
cmake --build --preset linux -j 8 --target velkor-build velkor-sfx >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/lzma-sizes.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { python3 -c 'import time; print(time.monotonic())'; }
# median_install SETUP ARGS...: the median of three silent installs, in seconds.
median_install() {
    setup=$1
    shift
    for i in 1 2 3; do
        rm -rf "$work/out"
        start=$(now)
        "$setup" -s "-d$work/out" "$@" >/dev/null 2>&1
        end=$(now)
        python3 -c "print($end - $start)"
    done | sort -n | sed -n 2p
}

for method in deflate lzma; do
    start=$(now)
    "$build/velkor-build" --linux --quiet --method "$method" "$payload" -o "$work/$method.run"
    end=$(now)
    size=$(stat -c %s "$work/$method.run")
    printf '%-8s %12d bytes  built in %6.2f s  installed in %6.3f s (-j1), %6.3f s (default)\n' \
        "$method" "$size" "$(python3 -c "print($end - $start)")" \
        "$(median_install "$work/$method.run" -j1)" "$(median_install "$work/$method.run")"
done
program=$(stat -c %s "$build/velkor-sfx")
python3 - "$work/deflate.run" "$work/lzma.run" "$program" "$payload" <<'PY'
import os, sys
deflate, lzma, program = os.path.getsize(sys.argv[1]), os.path.getsize(sys.argv[2]), int(sys.argv[3])
plain = sum(os.path.getsize(os.path.join(r, f)) for r, _, fs in os.walk(sys.argv[4]) for f in fs
            if os.path.isfile(os.path.join(r, f)) and not os.path.islink(os.path.join(r, f)))
print("payload %s: %d bytes in files; the program in front: %d bytes" % (sys.argv[4], plain, program))
print("LZMA / Deflate, whole installer        %.3f" % (lzma / deflate))
print("LZMA / Deflate, archive alone          %.3f" % ((lzma - program) / (deflate - program)))
PY
