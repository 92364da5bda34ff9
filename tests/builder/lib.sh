# lib.sh -- shared steps of the builder's end-to-end runs: a work folder, pass and fail lines, a
# tree of application files, and reading archives with Python's zipfile for the fields the
# command-line tools do not show. Sourced by the scripts; ctest passes the paths.
set -u

: "${VELKOR_BUILD:?}" "${VELKOR_LINUX_PROGRAM:?}" "${VELKOR_SOURCE_DIR:?}"
failures=0
WORK=$(mktemp -d "${TMPDIR:-/tmp}/velkor-build.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

pass() {
    printf 'ok: %s\n' "$*"
}

# check LABEL COMMAND...: passes when the command succeeds.
check() {
    label=$1
    shift
    if "$@" >"$WORK/check.out" 2>&1; then
        pass "$label"
    else
        fail "$label: $* -> $(head -c 2000 "$WORK/check.out")"
    fi
}

# check_fails LABEL TEXT COMMAND...: passes when the command fails and says TEXT.
check_fails() {
    label=$1 text=$2
    shift 2
    if "$@" >"$WORK/check.out" 2>&1; then
        fail "$label: succeeded: $(head -c 2000 "$WORK/check.out")"
    elif grep -qF -- "$text" "$WORK/check.out"; then
        pass "$label"
    else
        fail "$label: no \"$text\" in: $(head -c 2000 "$WORK/check.out")"
    fi
}

finish_test() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# make_tree DIR: an application tree with the cases an archive must keep: text and binary
# files, an empty file and an empty folder, a program with its run bit, non-ASCII names, a
# link to a file, and files to be excluded.
make_tree() {
    d=$1
    mkdir -p "$d/bin" "$d/docs/Größe" "$d/empty" "$d/.git" "$d/cache"
    seq 1 20000 >"$d/docs/numbers.txt"
    printf 'readme\n' >"$d/readme.txt"
    head -c 300000 /dev/urandom >"$d/bin/data.bin"
    : >"$d/docs/empty.txt"
    printf '#!/bin/sh\necho run\n' >"$d/bin/run.sh"
    chmod 755 "$d/bin/run.sh"
    printf 'naïve\n' >"$d/docs/Größe/naïve.txt"
    ln -s ../readme.txt "$d/docs/readme-link.txt"
    printf 'x\n' >"$d/.git/config"
    printf 'x\n' >"$d/cache/old.tmp"
    printf 'x\n' >"$d/notes.tmp"
}

# zip_fields ARCHIVE: one line per member: name, UTF-8 flag, mode, method, extra length.
zip_fields() {
    python3 - "$1" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.filename, 1 if i.flag_bits & 0x800 else 0, oct(i.external_attr >> 16),
              i.compress_type, len(i.extra), i.create_system)
PY
}

# zip_stamps ARCHIVE: one line per member: name, then the modification time of the extended
# timestamp in its central and in its local header ("-" where there is none).
zip_stamps() {
    python3 - "$1" <<'PY'
import struct, sys, zipfile

def stamp(extra):
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        if tag == 0x5455 and size >= 5 and extra[at + 4] & 1:
            return str(struct.unpack_from("<i", extra, at + 5)[0])
        at += 4 + size
    return "-"

with open(sys.argv[1], "rb") as f, zipfile.ZipFile(f) as z:
    for i in z.infolist():
        f.seek(i.header_offset)
        local = f.read(30)
        names, extras = struct.unpack_from("<HH", local, 26)
        f.seek(i.header_offset + 30 + names)
        print(i.filename, stamp(i.extra), stamp(f.read(extras)))
PY
}
