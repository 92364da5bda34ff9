#!/bin/sh
# test.sh -- builds the native, the sanitizer and the Windows builds and runs every test:
# the Linux tests natively and under ASan and UBSan, the Windows tests under Wine; then every fuzz
# target for half a minute.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in linux linux-asan win64; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" -DVELKOR_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
for preset in linux linux-asan win64; do
  echo "=== $preset: tests"
  if [ "$preset" = win64 ]; then
    # Windows programs need a display even when they open no window; the Windows tests share
    # one virtual screen.
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset "$preset" -j "$jobs" || status=1
  else
    ctest --preset "$preset" -j "$jobs" || status=1
  fi
done
echo "=== fuzz: short runs"
sh tools/fuzz.sh 30 || status=1
exit $status
