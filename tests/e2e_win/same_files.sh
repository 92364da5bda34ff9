#!/bin/sh
# same_files.sh -- one archive and script installed by the module under Wine and by the Linux
# program give the same files. The Linux program is the linux preset's build
# (VELKOR_LINUX_PROGRAM, a cache variable of the win64 build); without it the test is skipped.
if [ ! -x "${VELKOR_LINUX_PROGRAM:-}" ]; then
    echo "skipped: no Linux program at '${VELKOR_LINUX_PROGRAM:-}' to compare with; build the" \
        "linux preset first, or set VELKOR_LINUX_PROGRAM in the win64 build"
    exit 77
fi
. "$(dirname "$0")/lib.sh"

APP="$WORK/app"
make_app "$APP"
script='Path=.\inst
Overwrite=1
Delete=*.old
Verify'
make_setup "$WORK/same.exe" "$script" "$APP"
cp "$WORK/app.zip" "$WORK/same.zip"
cat "$VELKOR_LINUX_PROGRAM" "$WORK/same.zip" >"$WORK/same.run" && chmod +x "$WORK/same.run"
for side in win linux; do
    mkdir -p "$WORK/$side/inst" && printf 'old' >"$WORK/$side/inst/stale.old"
done
(cd "$WORK/win" && run_setup "$WORK/same.exe" -s)
(cd "$WORK/linux" && "$WORK/same.run" -s </dev/null >/dev/null 2>&1)
win=$(cd "$WORK/win/inst" && find . -type f -exec md5sum {} + | sort -k2)
linux=$(cd "$WORK/linux/inst" && find . -type f -exec md5sum {} + | sort -k2)
if [ -n "$win" ] && [ "$win" = "$linux" ]; then
    pass "the module and the Linux program install the same files"
else
    fail "different files: Wine: $win / Linux: $linux"
fi

finish_test
