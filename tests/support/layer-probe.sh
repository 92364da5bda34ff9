#!/bin/sh
# layer-probe.sh COMPILER LAYERS_DIR -- the per-layer include roots refuse upward includes: from
# the archive layer a header of the extract layer or the front ends is a missing file, while
# headers of the layers below compile.
set -u
cxx=$1
layers=$2
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
status=0
check() {  # layer header expectation
  printf '#include "%s"\n' "$2" > "$probe/probe.cpp"
  if "$cxx" -std=c++17 -fsyntax-only -I "$layers/$1" "$probe/probe.cpp" 2> "$probe/err"; then
    got=found
  elif grep -q -e "No such file" -e "file not found" "$probe/err"; then
    got=missing
  else
    got=broken
    cat "$probe/err"
  fi
  if [ "$got" != "$3" ]; then
    echo "FAIL: layer $1 including $2: $got, expected $3"
    status=1
  fi
}
check archive run/error_state.h found
check archive platform/file.h found
check archive extract/driver.h missing
check archive ui/prompt_answers.h missing
check platform run/error_state.h missing
check run archive/input.h missing
check extract script/script.h missing
check install ui/html_text.h missing
check ui ui/console/console_ui.h missing
check ui_console ui/console/console_ui.h found
check ui_console startup/startup.h missing
exit $status
