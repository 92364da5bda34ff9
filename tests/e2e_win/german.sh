#!/bin/sh
# german.sh -- an installer translated with the German message block from the authors' tool:
# the start and licence dialogs show the German texts and the start dialog is a tenth wider;
# the installation runs as usual, and its error lines and summary box are German too; one line
# more mirrors the dialog, and so does an empty dialog resource named RTL in the module.
. "$(dirname "$0")/lib.sh"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
GERMAN_DIALOG="Velkor selbstentpackendes Archiv"
make_app "$WORK/app"
w() { winpath "$1"; }

# make_german OUT ZIP: the module, the German block, then the archive, the way an author does it.
make_german() {
    python3 "$ROOT/tools/make-message-block.py" "$ROOT/translations/de.txt" \
        --module "$VELKOR_MODULE" -o "$1" >/dev/null || return 1
    cat "$2" >>"$1"
}

# bmp_size FILE: "WIDTH HEIGHT" of a BMP file.
bmp_size() {
    python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(26); print(*struct.unpack("<ii", d[18:26]))' "$1"
}

# logo_span FILE: "LEFT RIGHT WIDTH", the first and last dark pixel halfway down the dialog's
# picture, which are the edges of the logo, and the picture's width. The frame's few pixels at
# either side are left out: Wine may not have painted them when the picture is taken.
logo_span() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
start, = struct.unpack("<I", data[10:14])
width, height = struct.unpack("<ii", data[18:26])
stride = (width * 3 + 3) & ~3
row = start + (height - 1 - height // 2) * stride  # rows are stored bottom-up, 24 bits a pixel
dark = [x for x in range(8, width - 8) if sum(data[row + 3 * x:row + 3 * x + 3]) < 300]
print(dark[0], dark[-1], width) if dark else print(-1, -1, width)
PY
}

# expect_mirror LTR.bmp RTL.bmp LABEL: the logo in the second picture is the mirror image of
# the one in the first, to a few pixels, and no narrower.
expect_mirror() {
    [ -f "$1" ] && [ -f "$2" ] || return 0
    em_label=$3
    set -- $(logo_span "$1") $(logo_span "$2")
    if [ "$1" -ge 0 ] && [ $(($6 - 1 - $5 - $1)) -le 3 ] && [ $(($1 - $6 + 1 + $5)) -le 3 ] &&
        [ $(($6 - 1 - $4 - $2)) -le 3 ] && [ $(($2 - $6 + 1 + $4)) -le 3 ]; then
        pass "$em_label: the logo at $4..$5 mirrors $1..$2"
    else
        fail "$em_label: the logo at $4..$5 of $6 does not mirror $1..$2 of $3"
    fi
}

(cd "$WORK/app" && zip -q -r -X "$WORK/app.zip" .)
# keep_shot BMP NAME: the picture as NAME.png in GERMAN_SHOTS when that names a folder.
keep_shot() {
    [ -n "${GERMAN_SHOTS:-}" ] && [ -f "$1" ] || return 0
    mkdir -p "$GERMAN_SHOTS" && convert "$1" "$GERMAN_SHOTS/$2.png" && echo "saved $GERMAN_SHOTS/$2.png"
}

make_german "$WORK/de.exe" "$WORK/app.zip" || fail "no German installer made"
cat "$VELKOR_MODULE" "$WORK/app.zip" >"$WORK/en.exe"

# The English dialog's size, to compare the German one with.
start_setup "$WORK/en.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    drv_ok shot "$START_DIALOG" "$WORK/en.bmp"
    x_click "$START_DIALOG" 2
fi
finish_setup

start_setup "$WORK/de.exe"
if drv_ok wait "$GERMAN_DIALOG" 30000; then
    pass "the title is German"
    drv_ok controls "$GERMAN_DIALOG" && printf '%s\n' "$DRV_OUT" >"$WORK/controls.txt"
    expect_line "$WORK/controls.txt" "$(printf '1\tButton\tenabled\tvisible\tInstallieren')" "Install button"
    expect_line "$WORK/controls.txt" "$(printf '2\tButton\tenabled\tvisible\tAbbrechen')" "Cancel button"
    expect_line "$WORK/controls.txt" "$(printf '102\tButton\tenabled\tvisible\t&Durchsuchen...')" "Browse button"
    expect_line "$WORK/controls.txt" "&Zielordner" "destination label"
    expect_line "$WORK/controls.txt" "Fortschritt" "progress label"
    drv_ok text "$GERMAN_DIALOG" 103
    printf '%s\n' "$DRV_OUT" >"$WORK/intro.txt"
    expect_line "$WORK/intro.txt" "um das Entpacken zu beginnen" "German introduction"
    expect_line "$WORK/intro.txt" "Entpacken automatisch erstellt" "German introduction complete"
    drv_ok shot "$GERMAN_DIALOG" "$WORK/de.bmp"
    keep_shot "$WORK/de.bmp" german-start-dialog
    if [ -f "$WORK/en.bmp" ] && [ -f "$WORK/de.bmp" ]; then
        set -- $(bmp_size "$WORK/en.bmp") $(bmp_size "$WORK/de.bmp")
        # 110*100: the client area a tenth wider, the frame as it was, the height kept (the
        # scaled size counts the frame one pixel larger than it is).
        if [ $(($3 * 100)) -ge $(($1 * 105)) ] && [ $(($3 * 100)) -le $(($1 * 111)) ] &&
            [ "$4" -ge "$2" ] && [ "$4" -le $(($2 + 1)) ]; then
            pass "the dialog is a tenth wider: $1x$2 -> $3x$4"
        else
            fail "the dialog went from $1x$2 to $3x$4"
        fi
    fi
    drv_ok type "$GERMAN_DIALOG" 101 "$(w "$WORK/de1")"
    x_click "$GERMAN_DIALOG" 1
else
    fail "no German start dialog"
fi
finish_setup
expect_code 0 "German install"
check_app "$WORK/de1" "German install"

# In a folder named outside the ANSI code page (Cyrillic, 1252 here) the block is found too.
cyr="$WORK/Папка"
mkdir -p "$cyr" && cp "$WORK/de.exe" "$cyr/setup.exe"
start_setup "$cyr/setup.exe"
if drv_ok wait "$GERMAN_DIALOG" 30000; then
    pass "Cyrillic folder: the title is German"
    drv_ok controls "$GERMAN_DIALOG" && printf '%s\n' "$DRV_OUT" >"$WORK/controls-cyr.txt"
    expect_line "$WORK/controls-cyr.txt" "$(printf '1\tButton\tenabled\tvisible\tInstallieren')" "Cyrillic folder: Install button"
    x_click "$GERMAN_DIALOG" 2
else
    fail "Cyrillic folder: no German start dialog"
    drv answer "$START_DIALOG" cancel
fi
finish_setup

# Right to left: the same translation with one more line mirrors the dialog, scaled as before:
# the logo that stood on the left stands whole on the right.
{ cat "$ROOT/translations/de.txt"; printf 'direction | RTL\n'; } >"$WORK/de-rtl.txt"
python3 "$ROOT/tools/make-message-block.py" "$WORK/de-rtl.txt" --module "$VELKOR_MODULE" \
    -o "$WORK/de-rtl.exe" >/dev/null && cat "$WORK/app.zip" >>"$WORK/de-rtl.exe"
start_setup "$WORK/de-rtl.exe"
if drv_ok wait "$GERMAN_DIALOG" 30000; then
    drv_ok shot "$GERMAN_DIALOG" "$WORK/rtl.bmp"
    keep_shot "$WORK/rtl.bmp" german-start-dialog-rtl
    expect_mirror "$WORK/de.bmp" "$WORK/rtl.bmp" "right to left"
    x_click "$GERMAN_DIALOG" 2
else
    fail "no mirrored start dialog"
fi
finish_setup
expect_code 255 "mirrored dialog cancelled"

# A module that carries an empty dialog resource named RTL mirrors its dialogs without any
# message block.
cat "$VELKOR_MODULE_RTL" "$WORK/app.zip" >"$WORK/rtl-resource.exe"
start_setup "$WORK/rtl-resource.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    drv_ok shot "$START_DIALOG" "$WORK/rtl-resource.bmp"
    expect_mirror "$WORK/en.bmp" "$WORK/rtl-resource.bmp" "RTL resource"
    x_click "$START_DIALOG" 2
else
    fail "no start dialog from the module with the RTL resource"
fi
finish_setup
expect_code 255 "RTL resource dialog cancelled"

# The licence dialog's buttons; its title is the one the script gives.
printf '%s\n' 'License=Lizenzvertrag
{
Die Bedingungen.
}' >"$WORK/comment.txt"
cp "$WORK/app.zip" "$WORK/licensed.zip"
zip -q -z "$WORK/licensed.zip" <"$WORK/comment.txt"
make_german "$WORK/de-licensed.exe" "$WORK/licensed.zip"
start_setup "$WORK/de-licensed.exe"
if drv_ok wait "Lizenzvertrag" 30000; then
    drv_ok controls "Lizenzvertrag" && printf '%s\n' "$DRV_OUT" >"$WORK/lcontrols.txt"
    expect_line "$WORK/lcontrols.txt" "$(printf '1\tButton\tenabled\tvisible\tAnnehmen')" "Accept button"
    expect_line "$WORK/lcontrols.txt" "$(printf '2\tButton\tenabled\tvisible\tAblehnen')" "Decline button"
    x_click "Lizenzvertrag" 2
else
    fail "no German licence dialog"
fi
finish_setup
expect_code 255 "German licence declined"

# A damaged member: the summary box and the error line come from the German messages.
damaged_zip "$WORK/crc.zip"
make_german "$WORK/de-crc.exe" "$WORK/crc.zip"
start_setup "$WORK/de-crc.exe" -s "-d$(w "$WORK/crcdest")"
if drv_ok wait "class:#32770:Fehler" 60000; then
    drv_ok controls "class:#32770:Fehler" && printf '%s\n' "$DRV_OUT" >"$WORK/box.txt"
    expect_line "$WORK/box.txt" "Einige Installationsdateien sind" "German summary box"
    drv_ok answer "class:#32770:Fehler" ok
fi
drv_ok text "$GERMAN_DIALOG" 103
printf '%s\n' "$DRV_OUT" >"$WORK/info.txt"
expect_line "$WORK/info.txt" "CRC-Fehler in" "German error line"
press_close "German damaged member" "$GERMAN_DIALOG"
expect_code 3 "German damaged member"

finish_test
