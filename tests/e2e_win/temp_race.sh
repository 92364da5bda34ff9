#!/bin/sh
# temp_race.sh -- the Windows installer under Wine against a racer on the Linux side that swaps
# TempMode's fresh folder for a link to a folder outside, as soon as it appears, for as long as
# the run lasts: nothing may land outside and the Setup program may never start from there.
# Everything outside is listed before and after each run (names, types, modes, sizes, times,
# contents), so that a file made and removed again shows as well. VELKOR_SOAK=N races N times
# (a few by default).
. "$(dirname "$0")/lib.sh"

w() { winpath "$1"; }

OUTER=$WORK/outer

outside() { list_around "$OUTER" dest; }

temp_root="$C_DRIVE/users/$(id -un)/Temp"
mkdir -p "$temp_root" "$WORK/app-temp"
printf 'member\n' >"$WORK/app-temp/member.txt"
mkdir -p "$WORK/app-temp/sub"
i=0
while [ $i -lt 40 ]; do
    printf 'file %d\n' $i >"$WORK/app-temp/sub/f$i.txt"
    i=$((i + 1))
done
cp "$VELKOR_RECORDER" "$WORK/app-temp/recorder.exe"
make_setup "$WORK/temp.exe" 'TempMode=Install into a temporary folder?
Setup=recorder.exe temp-run' "$WORK/app-temp" || fail "no installer"
# The folder outside holds a Setup program of the same name that records itself otherwise.
python3 - "$VELKOR_RECORDER" "$WORK/planted.exe" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
assert data.count(b"directory=%s") == 1
open(sys.argv[2], "wb").write(data.replace(b"directory=%s", b"OUTSIDE!!=%s"))
EOF

cat >"$WORK/racer.py" <<'EOF'
import os, sys, time
temp_root, victim, stop = sys.argv[1:4]
swapped = 0
while not os.path.exists(stop):
    try:
        names = os.listdir(temp_root)
    except OSError:
        names = []
    for name in names:
        path = os.path.join(temp_root, name)
        if not name.lower().startswith("zeqsfx") or os.path.islink(path):
            continue
        try:
            os.rename(path, os.path.join(temp_root, "held-%d" % swapped))
            os.symlink(victim, path)
            swapped += 1
        except OSError:
            pass
print(swapped)
EOF

export VELKOR_RECORD
runs=${VELKOR_SOAK:-3}
run=1
started_outside=0 swaps=0 bad=0 ran=0
while [ $run -le "$runs" ]; do
    rm -rf "$OUTER" "$temp_root"/ZeqSFX* "$temp_root"/zeqsfx* "$temp_root"/held-*
    mkdir -p "$OUTER/victim/sub"
    cp "$WORK/planted.exe" "$OUTER/victim/recorder.exe"
    printf 'victim\n' >"$OUTER/victim/keep.txt"
    printf 'victim sub\n' >"$OUTER/victim/sub/f1.txt"
    find "$OUTER" -exec touch -h -d '2020-01-02 03:04:05' {} +
    before=$(outside)
    VELKOR_RECORD=$(w "$WORK/temp-record.txt")
    rm -f "$WORK/temp-record.txt" "$WORK/racer.stop"
    python3 "$WORK/racer.py" "$temp_root" "$OUTER/victim" "$WORK/racer.stop" >"$WORK/racer.out" &
    racer=$!
    start_setup "$WORK/temp.exe" -s
    answer_until_done
    touch "$WORK/racer.stop"
    wait "$racer"
    swaps=$((swaps + $(cat "$WORK/racer.out")))
    if [ "$(outside)" != "$before" ]; then
        fail "TempMode race $run (exit $CODE): outside changed: $(outside)"
        bad=$((bad + 1))
    fi
    # A Setup program that started is the one extracted, in the run's own folder.
    if grep -q '^OUTSIDE' "$WORK/temp-record.txt" 2>/dev/null; then
        fail "TempMode race $run: the Setup program outside was started"
        started_outside=1
    elif [ -f "$WORK/temp-record.txt" ]; then
        ran=$((ran + 1))
    fi
    run=$((run + 1))
done
[ $bad -eq 0 ] && pass "TempMode races: nothing outside changed in $runs runs ($swaps swaps)"
[ $started_outside -eq 0 ] && pass "TempMode races: Setup never started from outside ($ran of $runs runs started it)"
rm -rf "$temp_root"/held-* "$temp_root"/ZeqSFX* "$temp_root"/zeqsfx*

finish_test
