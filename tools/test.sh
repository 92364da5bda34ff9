#!/bin/sh
# test.sh -- the one test command: the layout check of the C++ sources, the portable core
# compiled in one command, the native, the sanitizer and the Windows builds, then every test of
# each (the Linux tests natively and under ASan and UBSan, the Windows tests under Wine), then
# every fuzz target for half a minute, then the tests of file ownership and permissions in a
# clone that an ordinary user owns and builds (tools/test-as-user.sh). The phases run one after
# another, each with up to eight compilers or test programs at a time; the Windows test
# programs share one private X server, and each Wine end-to-end script starts one of its own.
# Every phase runs even when one before it failed; the time and result of each are listed at
# the end, and the exit code is 1 when any failed.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 2
sh tools/install-deps.sh || exit 2

# At most eight compilers or tests at a time: the machine is shared.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
status=0
summary=
failed=

# phase NAME COMMAND...: runs one phase, timed; a failure is remembered, not fatal.
phase() {
    ph_name=$1
    shift
    echo "=== $ph_name"
    ph_start=$(date +%s)
    if "$@"; then
        ph_result=ok
    else
        ph_result=FAILED
        status=1
        failed="$failed $ph_name;"
    fi
    summary="$summary$(printf '%-18s %5d s  %s' "$ph_name" $(($(date +%s) - ph_start)) "$ph_result")
"
}

build() {
    cmake --preset "$1" -DVELKOR_WERROR=ON >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

run_tests() {
    if [ "$1" = win64 ]; then
        # The Windows test binaries need a display even when they open no window: they share
        # one private X server. Each end-to-end run starts an X server of its own.
        tools/xvfb-session ctest --preset win64 -j "$jobs"
    else
        ctest --preset "$1" -j "$jobs"
    fi
}

phase "format" sh tools/check-format.sh
phase "core compile" sh tools/compile-core.sh
for preset in linux linux-asan win64; do
    phase "$preset build" build "$preset"
done
for preset in linux linux-asan win64; do
    case $failed in
        *"$preset build;"*) phase "$preset tests" false ;;  # nothing built to test
        *) phase "$preset tests" run_tests "$preset" ;;
    esac
done
phase "fuzz" sh tools/fuzz.sh 30
phase "as a user" sh tools/test-as-user.sh

echo "=== phases"
printf '%s' "$summary"
exit $status
