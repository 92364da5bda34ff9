#!/bin/sh
# template.sh -- boots the Wine prefix that every Windows end-to-end run starts from a copy of
# (WINEPREFIX names it): once, the first test of a ctest run, and again only when Wine or the
# steps that make it (lib.sh, this file) change. The runs then each take a copy in half a second
# instead of booting a prefix for a quarter of a minute, and run side by side.
dir=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:?}"
stamp="$(wine --version 2>/dev/null) $(cat "$dir/lib.sh" "$0" | md5sum)"
if [ -f "$WINEPREFIX/.velkor-ready" ] && [ "$(cat "$WINEPREFIX/.velkor-stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "the Wine prefix template $WINEPREFIX is up to date"
    exit 0
fi
rm -rf "$WINEPREFIX"
unset VELKOR_WINE_TEMPLATE
# lib.sh boots the prefix inside this script's X server and makes it ready for the runs.
. "$dir/lib.sh"
wineserver -k >/dev/null 2>&1
wineserver -w
if [ -f "$WINEPREFIX/.velkor-ready" ] && [ -f "$WINEPREFIX/system.reg" ]; then
    printf '%s\n' "$stamp" >"$WINEPREFIX/.velkor-stamp"
    pass "the Wine prefix template $WINEPREFIX is ready"
else
    fail "the Wine prefix template $WINEPREFIX was not made"
fi
finish_test
