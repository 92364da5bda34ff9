#!/bin/sh
# check-layers.sh -- the layers that README.md's "Layout" table and the diagram of
# docs/architecture.md list are those CMakeLists.txt declares with velkor_layer, in the same
# order (from the top down) and with the same folders below src/; a folder named after the
# system's backend stands for both, win32 and posix. Prints the three lists when they differ.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per layer: its name, then its folders, separated by single spaces.
sed -n 's/^ *velkor_layer(\([a-z_0-9]*\) FOLDERS \(.*\))$/\1 \2/p' "$top/CMakeLists.txt" |
    sed -e 's/ \(BELOW\|SOURCES\) .*//' \
        -e 's#\([a-z_0-9/]*\)/\${VELKOR_BACKEND}#\1/win32 \1/posix#g' |
    tac >"$work/build"

# The table in README's Layout section whose first column is "layer".
awk '/^## / { inside = ($0 == "## Layout") }
     inside && /^\| *layer *\|/ { table = 1; next }
     table && !/^\|/ { exit }
     table && !/^\|---/ {
         split($0, cell, "|")
         name = cell[2]; folders = cell[3]
         gsub(/[` ]/, "", name); gsub(/`/, "", folders); gsub(/,/, " ", folders)
         gsub(/ +/, " ", folders); sub(/^ /, "", folders); sub(/ $/, "", folders)
         print name " " folders
     }' "$top/README.md" >"$work/readme"

# The rows of the diagram, the first code block of the architecture: two spaces, the layer,
# its folders separated by ", ", then at least two spaces before the description.
awk '/^```/ { if (block) exit; block = 1; next }
     block && /^  [a-z_0-9]+  +[a-z_0-9\/]+(, [a-z_0-9\/]+)*( |$)/ {
         line = substr($0, 3)
         name = line; sub(/ .*/, "", name)
         rest = line; sub(/^[a-z_0-9]+ +/, "", rest)
         folders = rest; sub(/  .*/, "", folders); gsub(/,/, "", folders)
         print name " " folders
     }' "$top/docs/architecture.md" >"$work/architecture"

status=0
if [ "$(wc -l <"$work/build")" -lt 2 ]; then
    echo "FAIL: no velkor_layer calls found in CMakeLists.txt"
    status=1
fi
for doc in readme architecture; do
    if ! cmp -s "$work/build" "$work/$doc"; then
        echo "FAIL: the layers of $doc differ from the build's (< CMakeLists.txt, > $doc):"
        diff "$work/build" "$work/$doc"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$(wc -l <"$work/build") layers, the same in CMakeLists.txt, README.md and docs/architecture.md"
exit $status
