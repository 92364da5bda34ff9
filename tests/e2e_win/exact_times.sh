#!/bin/sh
# exact_times.sh -- the modification times the module gives its files under Wine, from the
# archives of zip, 7-Zip, Python's zipfile and velkor-build (the linux preset's, beside
# VELKOR_LINUX_PROGRAM, when it is built), installed silently and read back from the Linux side;
# and Update=U on exact times.
. "$(dirname "$0")/lib.sh"

build="$(dirname "${VELKOR_LINUX_PROGRAM:-/none}")/velkor-build"
if python3 "$E2E_DIR/../e2e/exact_times.py" --wine "$VELKOR_WINE_RUN" "$VELKOR_MODULE" "$build" \
    >"$WORK/times.out" 2>&1; then
    cat "$WORK/times.out"
else
    cat "$WORK/times.out"
    fail "an installed file's modification time is not the archive's"
fi
finish_test
