#!/bin/sh
# logo_dpi.sh [OUTPUT_FOLDER] -- the start dialog at 96, 120 and 144 dots per inch: the logo is
# stretched with the display, so its width is 92, 115 and 138 pixels. With a folder given, the
# pictures of the dialog are kept there as PNG files for a person to look at.
#
# Wine takes the resolution from the user's desktop settings when a process starts; the runs
# use a prefix of their own so that no other test sees a changed resolution.
. "$(dirname "$0")/lib.sh"

shots=${1:-}
[ -n "$shots" ] && mkdir -p "$shots"
make_app "$WORK/app"
make_setup "$WORK/setup.exe" "" "$WORK/app"

# logo_width FILE.bmp: the width of the logo in a picture of the start dialog. The logo is the
# only large dark area at the dialog's left edge: the widest run of dark pixels in one row of
# the dialog's left half, below the caption.
logo_width() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
stride = (width * bits // 8 + 3) & ~3
step = bits // 8
best = 0
for row in range(height):
    line = data[offset + row * stride: offset + (row + 1) * stride]
    run = 0
    for x in range(width // 2):
        b, g, r = line[x * step], line[x * step + 1], line[x * step + 2]
        run = run + 1 if r < 0x40 and g < 0x90 and b < 0xA0 and b > r else 0
        best = max(best, run)
print(best)
PY
}

for dpi in 96 120 144; do
    # A new wineserver, so that every process of the run, the desktop's too, starts with the new
    # resolution.
    wineserver -k >/dev/null 2>&1
    wineserver -w
    "$VELKOR_WINE_RUN" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f \
        </dev/null >/dev/null 2>&1 || fail "LogPixels $dpi not set"
    start_setup "$WORK/setup.exe"
    if drv_ok wait "$START_DIALOG" 60000 && drv_ok shot "$START_DIALOG" "$WORK/start-$dpi.bmp"; then
        expected=$((92 * dpi / 96))
        width=$(logo_width "$WORK/start-$dpi.bmp")
        if [ "$width" = "$expected" ]; then
            pass "logo $width pixels wide at $dpi dots per inch"
        else
            fail "logo $width pixels wide at $dpi dots per inch, expected $expected"
        fi
        [ -n "$shots" ] && convert "$WORK/start-$dpi.bmp" "$shots/start-dialog-$dpi.png"
        x_click "$START_DIALOG" 2
    fi
    finish_setup
done
finish_test
