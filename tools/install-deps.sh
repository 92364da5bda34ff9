#!/bin/sh
# install-deps.sh -- installs the Debian packages that the builds, the tests, the fuzzers and
# the benchmarks need, when any is missing, and the locales the double-byte tests run under.
# (The Windows end-to-end runs click and type with xdotool and watch the screen with a small
# Xlib program built at test time; the format check uses clang-format.)
set -eu

packages="cmake make g++ clang libclang-rt-14-dev
g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
wine wine64 xvfb xauth xdotool x11-utils libx11-dev clang-format
googletest libgtest-dev libbenchmark-dev zlib1g-dev libdeflate-dev liblzma-dev xz-utils
zip unzip p7zip-full libarchive-tools python3 locales imagemagick
osslsigncode openssl fonts-dejavu-core"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  # shellcheck disable=SC2086
  $sudo apt-get install -y -q --no-install-recommends $missing
fi

# Wine takes its ANSI code page from LC_ALL: these give 932 (double-byte) and 1251.
need_gen=""
for loc in ja_JP.UTF-8 ru_RU.UTF-8 en_US.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qi "^$(echo "$loc" | sed 's/UTF-8/utf8/')$"; then
    grep -q "^$loc UTF-8" /etc/locale.gen 2>/dev/null || echo "$loc UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    need_gen=1
  fi
done
[ -z "$need_gen" ] || $sudo locale-gen >/dev/null
echo "dependencies in place"
