#!/bin/sh
# check-imports.sh -- the module must import nothing but Windows' own DLLs: anything else would
# have to travel beside the installer, or could be planted there by someone else.
set -eu
exe=$1
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|msvcrt|uuid|version)\.dll$'
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "no import table found in $exe"; exit 1; }
bad=0
for dll in $dlls; do
  lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
  if printf '%s\n' "$lower" | grep -Eq "$allowed"; then
    echo "ok   $dll"
  else
    echo "FAIL $dll is not a Windows DLL"
    bad=1
  fi
done
exit $bad
