#!/bin/sh
# check-format.sh -- the C++ sources of src/, tests/, fuzz/ and bench/ are laid out as
# .clang-format at the top says: each file is run through clang-format (version 14, as the
# machines have it) without changing it, and every file that would change is listed. Exits 1
# when any would, 2 when clang-format is missing.
#   sh tools/check-format.sh [FOLDER...]     (default: src tests fuzz bench)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 2

format=
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
        format=$candidate
        break
    fi
done
if [ -z "$format" ]; then
    echo "check-format: no clang-format found (sh tools/install-deps.sh installs it)" >&2
    exit 2
fi

[ $# -gt 0 ] || set -- src tests fuzz bench
files=$(find "$@" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) |
    LC_ALL=C sort)
if [ -z "$files" ]; then
    echo "check-format: no C++ files under $*" >&2
    exit 2
fi

# One clang-format per file, eight at a time; a file is named when its formatted text differs
# from what is on disk (a file clang-format cannot read is named too).
differing=$(printf '%s\n' "$files" | xargs -P 8 -I{} sh -c \
    '"$1" --style=file "$2" 2>/dev/null | cmp -s - "$2" || echo "$2"' sh "$format" {} |
    LC_ALL=C sort)

total=$(printf '%s\n' "$files" | wc -l)
if [ -n "$differing" ]; then
    count=$(printf '%s\n' "$differing" | wc -l)
    echo "check-format: $count of $total files differ from $format's layout:"
    printf '%s\n' "$differing" | sed 's/^/  /'
    echo "check-format: '$format -i FILE...' lays them out"
    exit 1
fi
echo "check-format: $total files laid out as .clang-format says"
