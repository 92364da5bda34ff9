#!/bin/sh
# elevation.sh -- an unprivileged user installs into a folder it may not write: the installer
# relaunches itself with "runas" and "-el -s2 ..." (and the -j it was given) and waits for that
# copy, which reports the folder as not accessible and ends with 1, the code the first copy then
# ends with too; with -el the warning comes at once.
#
# Run as root (as CI does), the script makes the user, hands it copies of the programs and a
# private Wine prefix, and runs itself again as that user inside the same X server. Root cannot
# be used for the runs themselves because root ignores file permissions. Run as an ordinary user
# (a clone of one's own), it runs as that user, in a folder it made and may not write.
set -u
user=velkor-uitest

if [ "${1:-}" != --as-user ] && [ "$(id -u)" -ne 0 ]; then
    : "${VELKOR_MODULE:?}" "${VELKOR_UIDRIVER:?}" "${VELKOR_WINE_RUN:?}"
    locked=$(mktemp -d "${TMPDIR:-/tmp}/velkor-locked.XXXXXX") || exit 1
    chmod 555 "$locked"
    VELKOR_LOCKED=$locked sh "$0" --as-user
    status=$?
    chmod 755 "$locked" && rm -rf "$locked"
    exit $status
fi

if [ "${1:-}" != --as-user ]; then
    : "${VELKOR_MODULE:?}" "${VELKOR_UIDRIVER:?}" "${VELKOR_WINE_RUN:?}"
    if ! id "$user" >/dev/null 2>&1 && ! useradd -m "$user"; then
        echo "SKIP: the user $user cannot be created"
        exit 77
    fi
    home=$(getent passwd "$user" | cut -d: -f6)
    # The programs and the Wine prefix (booted by the run) are this run's own, removed at its
    # end: runs from other build trees of the machine use the same user at the same time.
    kit=$(mktemp -d "$home/velkor-kit.XXXXXX") || exit 1
    cp "$VELKOR_MODULE" "$kit/velkor-sfx.exe"
    cp "$VELKOR_UIDRIVER" "$kit/uidriver.exe"
    cp "$VELKOR_WINE_RUN" "$kit/wine-run"
    cp "$(dirname "$0")/lib.sh" "$0" "$kit/"
    # The X server admits whoever holds its cookie.
    cp "$XAUTHORITY" "$kit/Xauthority"
    chown -R "$user" "$kit"
    # A folder the user may read but not write, with the destination inside it.
    locked=$(mktemp -d /tmp/velkor-locked.XXXXXX)
    chmod 755 "$locked"
    # The user starts in its own kit: the build folder may lie below one that only root can
    # enter (a clone in a folder of mktemp -d), and Wine cannot start where it cannot enter.
    (cd "$kit" && runuser -u "$user" -- env -i PATH="$PATH" HOME="$home" USER="$user" \
        LANG=C.UTF-8 DISPLAY="$DISPLAY" XAUTHORITY="$kit/Xauthority" \
        WINEPREFIX="$kit/wineprefix" VELKOR_MODULE="$kit/velkor-sfx.exe" \
        VELKOR_UIDRIVER="$kit/uidriver.exe" VELKOR_WINE_RUN="$kit/wine-run" \
        VELKOR_LOCKED="$locked" sh "$kit/elevation.sh" --as-user)
    status=$?
    rm -rf "$locked" "$kit"
    exit $status
fi

. "$(dirname "$0")/lib.sh"
make_app "$WORK/app"
make_setup "$WORK/setup.exe" "" "$WORK/app"
dest="$VELKOR_LOCKED/app"
# The box the warning appears in: the caption is message 126.
box="class:#32770:Error"

for switch in none -el; do
    # The first run's worker count goes with the relaunch.
    if [ $switch = none ]; then start_setup "$WORK/setup.exe" -j2; else start_setup "$WORK/setup.exe" -el; fi
    if drv_ok wait "$START_DIALOG" 60000; then
        drv_ok type "$START_DIALOG" 101 "$(winpath "$dest")"
        x_click "$START_DIALOG" 1
    fi
    if drv_ok wait "$box" 60000; then
        drv_ok controls "$box"
        printf '%s\n' "$DRV_OUT" >"$WORK/box.txt"
        expect_line "$WORK/box.txt" "folder is not accessible" "warning shown ($switch)"
        expect_line "$WORK/box.txt" "$(winpath "$dest")" "warning names the folder ($switch)"
        # The command lines of this run's processes, one a line: those that name its folder
        # (the machine may be running other copies of this test).
        for cmdline in /proc/[0-9]*/cmdline; do
            { tr '\0' ' ' <"$cmdline"; } 2>/dev/null
            echo
        done | grep -F -- "$(basename "$WORK")" >"$WORK/ps.txt"
        if [ $switch = none ]; then
            expect_line "$WORK/ps.txt" "-el -s2" "relaunched with -el -s2"
            expect_line "$WORK/ps.txt" "-d$(winpath "$dest")" "relaunched with the chosen folder"
            expect_line "$WORK/ps.txt" "--accept -j2 " "relaunched with the worker count"
            if kill -0 "$SETUP_PID" 2>/dev/null; then
                pass "the first copy waits for the relaunched one"
            else
                fail "the first copy ended before the relaunched one"
            fi
        elif grep -q -- "-el -s2" "$WORK/ps.txt"; then
            fail "relaunched despite -el"
        else
            pass "no relaunch with -el"
        fi
        drv_ok answer "$box" ok
    fi
    finish_setup
    # Without -el the first copy ended its dialog after the relaunch and records nothing itself
    # (it would end with 0): the 1 it ends with is the relaunched copy's warning, taken over.
    # With -el the warning is its own.
    if [ $switch = none ]; then expect_code 1 "first copy takes the relaunched copy's code"; else expect_code 1 "-el"; fi
    if [ -e "$dest" ]; then fail "the destination was created ($switch)"; fi
done
finish_test
