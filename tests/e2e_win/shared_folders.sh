#!/bin/sh
# shared_folders.sh -- the module's workers on archives whose members share deep folders that no
# member names (zip -D, Python's zipfile, 7-Zip): each installed many times in a row, silently
# and with the default workers, into a fresh destination; every run must end with exit code 0
# and leave the whole tree. VELKOR_SOAK=N makes it N runs of each archive.
. "$(dirname "$0")/lib.sh"

if python3 "$E2E_DIR/../e2e/shared_folders.py" --wine "$VELKOR_WINE_RUN" "$VELKOR_MODULE" \
    >"$WORK/shared.out" 2>&1; then
    cat "$WORK/shared.out"
else
    cat "$WORK/shared.out"
    fail "a run with the default workers lost a file or failed"
fi
finish_test
