#!/bin/sh
# make-fixtures.sh -- archives made by real tools (Info-ZIP zip, 7-Zip, Python's zipfile) for
# the tests, into the folder given. Each fixture script in fixtures.d adds its own.
set -eu
out=$1
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/fixtures.d/*.sh; do
  [ -f "$script" ] || continue
  sh "$script" "$out"
done
