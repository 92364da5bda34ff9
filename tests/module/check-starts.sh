#!/bin/sh
# check-starts.sh -- the module starts under Wine without an archive, with and without
# switches, and ends with exit code 0.
set -u
wine_run=$1
exe=$2
fail=0
for args in "" "-s" "-s2 -dC:\\x -pword -sp/q"; do
  # shellcheck disable=SC2086
  "$wine_run" "$exe" $args >/dev/null 2>&1
  code=$?
  echo "velkor-sfx.exe $args -> exit code $code"
  [ "$code" -eq 0 ] || fail=1
done
exit $fail
