#!/bin/sh
# close_mode.sh -- runs that end in errors: the dialog stays in Close mode with the error lines
# in its text area, one summary box chosen by the exit code sums them up, the script's Setup
# program does not run, and Close, clicked through the X server, ends the run with the code (a
# fatal error leaves Close disabled today: press_close in lib.sh).
. "$(dirname "$0")/lib.sh"

make_app "$WORK/app"
w() { winpath "$1"; }

# finish_error_case LABEL CODE LINE: after the summary box, Close mode with the error line in
# the text area; Close, clicked, ends the run with CODE.
finish_error_case() {
    label=$1 want=$2 line=$3
    if drv_ok waittext "$START_DIALOG" 1 Close 30000; then
        pass "$label: Close mode"
    fi
    drv_ok text "$START_DIALOG" 103
    printf '%s\n' "$DRV_OUT" >"$WORK/info.txt"
    expect_line "$WORK/info.txt" "$line" "$label: error line shown"
    press_close "$label"
    expect_code "$want" "$label"
}
# summary_box TEXT LABEL: waits for the summary box, checks its text and answers it.
summary_box() {
    if drv_ok wait "class:#32770:Error" 60000; then
        drv_ok controls "class:#32770:Error"
        printf '%s\n' "$DRV_OUT" >"$WORK/box.txt"
        expect_line "$WORK/box.txt" "$1" "$2: summary box"
        drv_ok answer "class:#32770:Error" ok
    fi
}

# A member whose data were damaged after zipping: CRC error, message 132.
damaged_zip "$WORK/crc.zip"
cat "$VELKOR_MODULE" "$WORK/crc.zip" >"$WORK/crc.exe"
start_setup "$WORK/crc.exe" -s "-d$(w "$WORK/crcdest")"
summary_box "Some installation files are corrupt" "damaged member"
finish_error_case "damaged member" 3 "CRC failed in"

# A member that cannot be created because a file stands where its folder should be: message 131.
mkdir -p "$WORK/blocked"
printf 'in the way\n' >"$WORK/blocked/sub"
# The Setup program of the script must not run after errors were shown.
mkdir -p "$WORK/setupapp"
cp -r "$WORK/app/." "$WORK/setupapp"
cp "$VELKOR_RECORDER" "$WORK/setupapp/recorder.exe"
make_setup "$WORK/blocked.exe" 'Setup=recorder.exe after-errors' "$WORK/setupapp"
export VELKOR_RECORD
VELKOR_RECORD=$(w "$WORK/blocked-record.txt")
start_setup "$WORK/blocked.exe" -s "-d$(w "$WORK/blocked")"
summary_box "Some files could not be created" "uncreatable file"
finish_error_case "uncreatable file" 9 "Cannot create sub"
if [ -e "$WORK/blocked-record.txt" ]; then fail "Setup ran after errors"; else pass "no Setup after errors"; fi

# A member in a method the installer does not know: any other code, message 127.
python3 - "$WORK/method.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('plain.txt', 'plain\n', compress_type=zipfile.ZIP_STORED)
    z.writestr('packed.txt', 'packed ' * 100, compress_type=zipfile.ZIP_BZIP2)
EOF
cat "$VELKOR_MODULE" "$WORK/method.zip" >"$WORK/method.exe"
start_setup "$WORK/method.exe" -s "-d$(w "$WORK/methoddest")"
summary_box "Errors encountered while performing the operation" "unknown method"
finish_error_case "unknown method" 1 "Unknown method in"

# A fatal error: the end record names a second disk and the first volume, split.z01, is not
# there. No summary box; the error line names the volume, and the run ends with 2. Today Close
# stays disabled after this stop (press_close).
python3 - "$WORK/split.zip" <<'EOF'
import struct, sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path, 'w', zipfile.ZIP_STORED) as z:
    z.writestr('split.txt', 's\n')
data = bytearray(open(path, 'rb').read())
struct.pack_into('<H', data, data.rindex(b'PK\x05\x06') + 4, 1)
open(path, 'wb').write(data)
EOF
cat "$VELKOR_MODULE" "$WORK/split.zip" >"$WORK/split.exe"
start_setup "$WORK/split.exe" -s "-d$(w "$WORK/splitdest")"
finish_error_case "missing volume" 2 "split.z01"

finish_test
