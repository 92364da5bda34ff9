#!/bin/sh
# messages.sh -- the German message block, made from translations/de.txt by the authors' tool,
# into <out>/messages/de.block.
set -eu
out=$1/messages
root=$(cd "$(dirname "$0")/../../.." && pwd)
rm -rf "$out"
mkdir -p "$out"
python3 "$root/tools/make-message-block.py" "$root/translations/de.txt" -o "$out/de.block" >/dev/null
