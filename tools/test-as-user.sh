#!/bin/sh
# test-as-user.sh [USER] -- the tests that depend on who owns the files, run by an ordinary user
# in a clone of its own: the committed head is cloned into a folder of mktemp -d (mode 0700)
# that belongs to USER (velkor-clone unless given), built there by USER, and the access-denied
# runs of the Linux program and the Windows elevation run are made as USER, for whom the file
# permissions hold (root passes them all). Run as root, as CI does; for anyone else it says why
# it cannot run and ends with 0. What is not committed is not tested.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
user=${1:-velkor-clone}
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to make the user $user and hand it a clone of its own"
    exit 0
fi
if ! id "$user" >/dev/null 2>&1 && ! useradd -m "$user"; then
    echo "SKIP: the user $user cannot be made"
    exit 0
fi
home=$(getent passwd "$user" | cut -d: -f6)
place=$(mktemp -d "${TMPDIR:-/tmp}/velkor-clone.XXXXXX") || exit 1
trap 'rm -rf "$place"' EXIT
git -C "$top" bundle create -q "$place/head.bundle" HEAD || exit 1
chown -R "$user" "$place"
# At most six compilers and four tests at a time: the machine is shared.
runuser -u "$user" -- env -i PATH="$PATH" HOME="$home" USER="$user" LANG=C.UTF-8 sh -c '
    cd "$1" && git clone -q head.bundle clone && cd clone || exit 1
    echo "clone of $(git rev-parse --short HEAD) in $(pwd), owned by $(stat -c %U .), as $(id -un)"
    cmake --preset linux >/dev/null && cmake --build --preset linux -j 6 >build.log 2>&1 ||
        { tail -20 build.log; exit 1; }
    ctest --preset linux -j 4 -R "^e2e_linux_installer$" || exit 1
    cmake --preset win64 >/dev/null && cmake --build --preset win64 -j 6 >build.log 2>&1 ||
        { tail -20 build.log; exit 1; }
    tools/xvfb-session ctest --preset win64 -j 4 -R "^(ui_wine_template|ui_elevation)$" \
        --no-tests=error
' sh "$place"
