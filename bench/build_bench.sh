#!/bin/sh
# build_bench.sh -- velkor-build against zip -r -9 and 7z a -tzip -mx=9 on the same folder, in
# one run: wall time and archive size of each, and the ratios against zip. The folder is the
# first argument, or a mixed tree made once in build/bench-tree (the system's headers as text,
# its programs as binaries, one library of over 100 MiB that is packed in pieces).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/install-deps.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc 2>/dev/null || echo 2)" --target velkor-build velkor-sfx >/dev/null

folder=${1:-}
if [ -z "$folder" ]; then
  folder=$top/build/bench-tree
  if [ ! -d "$folder" ]; then
    mkdir -p "$folder.part/bin" "$folder.part/lib"
    cp -a /usr/include "$folder.part/include"
    find /usr/bin -maxdepth 1 -type f -size -20M -exec cp {} "$folder.part/bin/" \;
    large=$(ls -S /usr/lib/x86_64-linux-gnu/lib*.so* 2>/dev/null | head -1)
    [ -z "$large" ] || cp "$large" "$folder.part/lib/"
    mv "$folder.part" "$folder"
  fi
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/velkor-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
module=$top/build/linux/velkor-sfx
module_size=$(wc -c <"$module")

now() { date +%s.%N; }
# run NAME OUTPUT COMMAND...: the command's wall time (best of two for the fast ones) and the
# archive's size, one line.
results=$out/results
run() {
  name=$1 file=$2 repeat=$3
  shift 3
  best=""
  i=0
  while [ "$i" -lt "$repeat" ]; do
    rm -f "$file"
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    t=$(awk "BEGIN { print $end - $start }")
    if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
    i=$((i + 1))
  done
  size=$(wc -c <"$file")
  [ "$name" = "${name#velkor-build}" ] || size=$((size - module_size))
  printf '%s|%s|%s\n' "$name" "$best" "$size" >>"$results"
}

files=$(find "$folder" -type f | wc -l)
bytes=$(du -sb "$folder" | cut -f1)
echo "=== building an archive of $folder: $files files, $bytes bytes, $(nproc) cores"
src_parent=$(dirname "$folder")
src_name=$(basename "$folder")
run "velkor-build (default level 6)" "$out/v6.run" 2 "$top/build/linux/velkor-build" --linux --quiet "$folder" -o "$out/v6.run"
run "velkor-build --level 9" "$out/v9.run" 2 "$top/build/linux/velkor-build" --linux --quiet --level 9 "$folder" -o "$out/v9.run"
run "velkor-build --level 12" "$out/v12.run" 1 "$top/build/linux/velkor-build" --linux --quiet --level 12 "$folder" -o "$out/v12.run"
run "zip -r -9" "$out/z.zip" 1 sh -c "cd '$src_parent' && zip -q -r -9 '$out/z.zip' '$src_name'"
run "7z a -tzip -mx=9" "$out/7.zip" 1 sh -c "cd '$src_parent' && 7z a -tzip -mx=9 '$out/7.zip' '$src_name'"

zip_line=$(grep '^zip -r -9|' "$results")
zip_time=$(echo "$zip_line" | cut -d'|' -f2)
zip_size=$(echo "$zip_line" | cut -d'|' -f3)
echo "(archive bytes: the installers without the program in front; ratios against zip -r -9, below 1.00 is better)"
printf '%-32s %10s %14s %10s %10s\n' tool "time (s)" "size (bytes)" "time/zip" "size/zip"
while IFS='|' read -r name t size; do
  awk -v n="$name" -v t="$t" -v s="$size" -v zt="$zip_time" -v zs="$zip_size" \
    'BEGIN { printf "%-32s %10.2f %14d %10.3f %10.4f\n", n, t, s, t / zt, s / zs }'
done <"$results"
