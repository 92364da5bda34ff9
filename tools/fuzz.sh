#!/bin/sh
# fuzz.sh -- builds the fuzz preset and runs every fuzz target at once, each for the given
# number of seconds (default 60). Each target grows its own working corpus below build/fuzz,
# seeded from fuzz/corpus; crashes, leaks, hangs and memory blow-ups land in
# build/fuzz/findings/<target>. Prints the executions of each target and exits non-zero when
# any target found something.
#   sh tools/fuzz.sh 1800 > build/fuzz/run.log 2>&1
set -u
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/fuzz

cmake --preset fuzz -S "$top" >/dev/null || exit 2
cmake --build "$build" -j8 || exit 2

# Inputs longer than a few KiB rarely add coverage and slow every mutation; the engine targets
# get room for a few members, the end-record target for filler plus a comment.
max_len() {
    case $1 in
        extract_fuzz) echo 16384 ;;
        end_record_fuzz) echo 8192 ;;
        script_fuzz) echo 16384 ;;
        *) echo 4096 ;;
    esac
}

targets=
for source in "$top"/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    [ -x "$build/fuzz/$name" ] || continue
    targets="$targets $name"
done

# Dictionaries: record signatures for the archive targets, keywords for the script.
dict() {
    case $1 in
        extract_fuzz | end_record_fuzz) echo "-dict=$top/fuzz/zip.dict" ;;
        script_fuzz) echo "-dict=$top/fuzz/script.dict" ;;
    esac
}

for name in $targets; do
    rm -rf "$build/findings/$name" "$build/findings/$name.log" "$build/findings/$name.rc"
    mkdir -p "$build/corpus/$name" "$build/findings/$name"
    (
        cd "$build/findings/$name" &&
        "$build/fuzz/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
            -max_len="$(max_len "$name")" $(dict "$name") -print_final_stats=1 \
            -artifact_prefix="$build/findings/$name/" \
            "$build/corpus/$name" "$top/fuzz/corpus/$name" \
            > "$build/findings/$name.log" 2>&1
        echo $? > "$build/findings/$name.rc"
    ) &
done
wait

status=0
for name in $targets; do
    rc=$(cat "$build/findings/$name.rc" 2>/dev/null || echo 99)
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/findings/$name.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/findings/$name.log")
    found=$(ls "$build/findings/$name" 2>/dev/null | grep -c -E '^(crash|leak|timeout|oom|slow-unit)-')
    printf '%-18s executions %-12s per second %-8s exit %-4s findings %s\n' \
        "$name" "${executions:-?}" "${rate:-?}" "$rc" "$found"
    if [ "$rc" != 0 ] || [ "$found" != 0 ]; then
        status=1
        grep -m1 -E 'ERROR|FINDING|SUMMARY' "$build/findings/$name.log" | sed "s/^/  $name: /"
    fi
done
exit $status
