#!/bin/sh
# autocomplete.sh -- the destination box completes folder names as the user types. The start of
# an existing folder's name is typed through the X server; where the system's shlwapi
# completes, a list of suggestions comes up beside the box. The library is the system's own,
# never one planted beside the installer, and the box asks it for file-system names only
# (SHACF_FILESYS_ONLY, 0x10), as Wine's relay trace of the call shows.
. "$(dirname "$0")/lib.sh"

: "${VELKOR_DECOY:?}"
make_app "$WORK/app"
mkdir -p "$WORK/download" "$WORK/start" "$WORK/pick/zebra-one" "$WORK/pick/zebra-two"
make_setup "$WORK/download/setup.exe" "" "$WORK/app"
for dir in download start; do cp "$VELKOR_DECOY" "$WORK/$dir/shlwapi.dll"; done
# Only this call is traced: the arguments it was made with.
"$VELKOR_WINE_RUN" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d shlwapi.SHAutoComplete /f \
    </dev/null >/dev/null 2>&1

cd "$WORK/start" || exit 1
WINEDEBUG=+loaddll,+relay,fixme+shell start_setup "$WORK/download/setup.exe"
if drv_ok wait "$START_DIALOG" 30000; then
    drv_ok list && printf '%s\n' "$DRV_OUT" | sort >"$WORK/before.txt"
    # The box emptied, then the keys as a person presses them.
    drv_ok type "$START_DIALOG" 101 ""
    x_click "$START_DIALOG" 101
    typed="$(winpath "$WORK/pick")\\zeb"
    xdotool type --delay 60 "$typed"
    sleep 2
    drv_ok list && printf '%s\n' "$DRV_OUT" | sort >"$WORK/after.txt"
    drv_ok text "$START_DIALOG" 101
    box=$DRV_OUT
    case $box in
        "$typed"*) pass "the keys reached the destination box: $box" ;;
        *) fail "the box holds \"$box\" after \"$typed\" was typed" ;;
    esac
    x_key "$START_DIALOG" Escape
fi
finish_setup
cd "$WORK" || exit 1
tr -d '\r' <"$WORK/setup.out" >"$WORK/trace.txt"

calls=$(grep -c 'Call shlwapi.SHAutoComplete(' "$WORK/trace.txt")
if [ "$calls" -eq 1 ] && grep -q 'Call shlwapi.SHAutoComplete([0-9a-fA-F]*,00000010)' "$WORK/trace.txt"; then
    pass "SHAutoComplete called once, for file-system names only"
else
    fail "SHAutoComplete calls: $(grep 'shlwapi.SHAutoComplete' "$WORK/trace.txt" | head -3)"
fi
if grep -qi 'Loaded L"C:\\\\windows\\\\system32\\\\shlwapi.dll"' "$WORK/trace.txt" &&
    ! grep -qi 'Loaded L"[^"]*\\\\\(download\|start\)\\\\shlwapi.dll"' "$WORK/trace.txt"; then
    pass "shlwapi loaded from the system folder"
else
    fail "shlwapi loaded from: $(grep -i 'shlwapi.dll' "$WORK/trace.txt" | grep Loaded | head -3)"
fi
loaded=$(ls "$WORK"/download/*.loaded "$WORK"/start/*.loaded 2>/dev/null)
if [ -z "$loaded" ]; then pass "the planted shlwapi.dll was not loaded"; else fail "planted DLL loaded: $loaded"; fi

# Wine's SHAutoComplete does nothing yet (it says so once called): there is no list to wait for.
if grep -q 'fixme:shell:SHAutoComplete stub' "$WORK/trace.txt"; then
    pass "this Wine's SHAutoComplete is a stub: no suggestion list to look for"
elif comm -13 "$WORK/before.txt" "$WORK/after.txt" | grep -q .; then
    pass "a suggestion list came up: $(comm -13 "$WORK/before.txt" "$WORK/after.txt" | head -1)"
else
    fail "no suggestion list came up under the box"
fi
finish_test
