#!/bin/sh
# release.sh -- builds the Linux and the Windows builds, installs velkor-build with both modules,
# the translations and the README into a fresh prefix, and packs that prefix into
# build/velkor-sfx-VERSION-linux-x86_64.tar.gz (names sorted, owners and times fixed, so that
# the same sources give the same tarball).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sh tools/install-deps.sh >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs" --target velkor-sfx
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs" --target velkor-build velkor-sfx

version=$(build/linux/velkor-build --version | cut -d' ' -f2)
name=velkor-sfx-$version-linux-x86_64
stage=build/release
rm -rf "$stage"
cmake --install build/linux --prefix "$stage/$name" --strip >/dev/null
[ -f "$stage/$name/bin/velkor-sfx.exe" ] || { echo "release.sh: the Windows module is missing" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner -C "$stage" -cf - "$name" |
  gzip -n -9 >"build/$name.tar.gz"
echo "release: build/$name.tar.gz"
tar -tzf "build/$name.tar.gz"
