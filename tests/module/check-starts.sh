#!/bin/sh
# check-starts.sh -- the module with a small archive appended installs it under Wine, silently
# (-s) and with its dialog starting by itself (-s2), and ends with exit code 0.
set -u
# One virtual display for all runs of this check (a private one when there is none; xvfb-session
# stands beside wine-run).
if [ -z "${DISPLAY:-}" ]; then exec "$(dirname "$1")/xvfb-session" sh "$0" "$@"; fi
wine_run=$1
exe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/payload/sub"
printf 'first\n' > "$work/payload/a.txt"
printf 'second\n' > "$work/payload/sub/b.txt"
(cd "$work/payload" && zip -q -r "$work/payload.zip" a.txt sub) || exit 1
cat "$exe" "$work/payload.zip" > "$work/setup.exe"
# Wine reaches the host's folders through drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
fail=0
run=0
for args in "-s" "-s2 -pword -sp/q"; do
  run=$((run + 1))
  out="$work/out$run"
  # A dialog left waiting for a click would hang the check: it is given two minutes.
  # shellcheck disable=SC2086
  timeout 120 "$wine_run" "$work/setup.exe" $args "-d$(windows_path "$out")" \
    >"$work/log$run" 2>&1
  code=$?
  echo "setup.exe $args -> exit code $code"
  [ "$code" -eq 0 ] || fail=1
  for file in a.txt sub/b.txt; do
    if ! cmp -s "$out/$file" "$work/payload/$file"; then
      echo "FAIL $file is not in $out"
      fail=1
    fi
  done
  [ "$fail" -eq 0 ] || cat "$work/log$run"
done
exit $fail
