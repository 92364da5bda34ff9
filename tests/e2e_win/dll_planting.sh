#!/bin/sh
# dll_planting.sh -- DLLs planted under system names beside the installer and in the folder it is
# started from are never loaded: the decoy leaves a marker file when a process maps it.
. "$(dirname "$0")/lib.sh"

: "${VELKOR_DECOY:?}"
make_app "$WORK/app"
mkdir -p "$WORK/download" "$WORK/start"
make_setup "$WORK/download/setup.exe" "" "$WORK/app"
planted="riched32.dll riched20.dll comctl32.dll"
for dir in download start; do
    for name in $planted; do cp "$VELKOR_DECOY" "$WORK/$dir/$name"; done
done

# The marker works: a program that does load the decoy leaves one.
cp "$VELKOR_DECOY" "$WORK/probe.dll"
"$VELKOR_WINE_RUN" rundll32 "$(winpath "$WORK/probe.dll"),Entry" </dev/null >/dev/null 2>&1
if [ -e "$WORK/probe.dll.loaded" ]; then pass "a loaded decoy leaves its marker"; else fail "the decoy leaves no marker"; fi

# Silent and with the dialog on screen: the rich edit and common-control libraries are loaded
# in both.
for args in "-s" "-s2"; do
    rm -f "$WORK"/*/*.loaded
    rm -rf "$WORK/dest"
    cd "$WORK/start" || exit 1
    run_setup "$WORK/download/setup.exe" $args "-d$(winpath "$WORK/dest")"
    cd "$WORK" || exit 1
    expect_code 0 "planted DLLs ($args)"
    check_app "$WORK/dest" "planted DLLs ($args)"
    loaded=$(ls "$WORK"/download/*.loaded "$WORK"/start/*.loaded 2>/dev/null)
    if [ -z "$loaded" ]; then pass "no planted DLL loaded ($args)"; else fail "planted DLL loaded ($args): $loaded"; fi
done
finish_test
