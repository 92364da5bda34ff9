#!/bin/sh
# compile-core.sh -- compiles the portable core in one compiler command, outside CMake: every
# .cpp file under src/ except the win32/ backend folders, main_win32.cpp and the builder (a tool
# of its own, with generated headers), so with the posix backend, warnings as errors and no
# exceptions, as the builds use them. The files are found by
# globbing, so a file that moves or a folder that is added needs no edit here. The objects go to
# a temporary folder and are thrown away; optimisation is on because some of the compiler's
# warnings (uninitialised values, overflowing string operations) come only from its optimiser.
#   sh tools/compile-core.sh          (CXX picks another compiler: CXX=clang++ sh ...)
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
compiler=${CXX:-c++}

sources=$(find "$top/src" -type f -name '*.cpp' ! -path '*/win32/*' ! -path '*/src/builder/*' ! -name main_win32.cpp |
    LC_ALL=C sort)
if [ -z "$sources" ]; then
    echo "compile-core: no sources under $top/src" >&2
    exit 2
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/velkor-core.XXXXXX") || exit 2
trap 'rm -rf "$out"' EXIT

count=$(printf '%s\n' "$sources" | wc -l)
# Objects are named after their sources' base names, so that file.cpp of two folders writes
# one object twice; only the compiler's verdict is kept.
# shellcheck disable=SC2086
if (cd "$out" && "$compiler" -std=c++17 -O2 -c -I"$top/src" -Wall -Wextra -Werror \
    -fno-exceptions -fno-threadsafe-statics $sources); then
    echo "compile-core: $count portable sources compile with $compiler"
else
    echo "compile-core: the portable core does not compile with $compiler ($count sources)"
    exit 1
fi
