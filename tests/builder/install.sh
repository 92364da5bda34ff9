#!/bin/sh
# install.sh -- cmake --install of the build: velkor-build with the Linux program (and the
# Windows module when the win64 build made one) beside it, the translations and the README;
# the installed builder finds its modules without --module.
. "$(dirname "$0")/lib.sh"
: "${VELKOR_BINARY_DIR:?}"
cd "$WORK"
check "cmake --install into a prefix" cmake --install "$VELKOR_BINARY_DIR" --prefix "$WORK/prefix" --strip
for f in bin/velkor-build bin/velkor-sfx share/velkor-sfx/translations/de.txt share/doc/velkor_sfx/README.md; do
    check "installed: $f" test -s "prefix/$f"
done
check "installed: the Linux program velkor-build puts in front" sh -c \
    '[ $(stat -c %s prefix/bin/velkor-sfx) -le $(stat -c %s "$VELKOR_LINUX_PROGRAM") ]'
mkdir app && printf 'hello\n' >app/hello.txt
check "the installed builder finds the Linux program beside it" prefix/bin/velkor-build --linux app -o hello.run
check "and that installer installs" sh -c './hello.run -s "-d$PWD/out" >/dev/null 2>&1 && cmp app/hello.txt out/hello.txt'
if [ -f "${VELKOR_WIN64_MODULE:-}" ]; then
    check "installed: the Windows module" cmp prefix/bin/velkor-sfx.exe "$VELKOR_WIN64_MODULE"
    check "the installed builder finds the Windows module beside it" prefix/bin/velkor-build app -o hello.exe
    size=$(wc -c <"$VELKOR_WIN64_MODULE")
    check "it starts the installer" sh -c "head -c $size hello.exe | cmp - '$VELKOR_WIN64_MODULE'"
fi
finish_test
