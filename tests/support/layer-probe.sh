#!/bin/sh
# layer-probe.sh COMPILER LAYERS_DIR LAYER_LIST -- the per-layer include roots refuse upward
# includes. For every pair of layers of the build's list (name|folders|layers below, from
# cmake/layers.cmake): from a layer's root a header of a layer above it, or beside it, is a
# missing file, while a header of the layer itself or of one below it compiles; and no header of
# a layer that is not below it is in the root at all.
set -u
cxx=$1
layers=$2
list=$3
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
status=0
names=$(cut -d'|' -f1 "$list")
[ -n "$names" ] || {
    echo "FAIL: no layers in $list"
    exit 1
}

field() { awk -F'|' -v l="$1" -v f="$2" '$1 == l { print $f }' "$list"; }

# check layer header expectation
check() {
    printf '#include "%s"\n' "$2" >"$probe/probe.cpp"
    if "$cxx" -std=c++17 -fsyntax-only -I "$layers/$1" "$probe/probe.cpp" 2>"$probe/err"; then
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

for layer in $names; do
    # The first header of the layer's first folder stands for the layer.
    folder=$(field "$layer" 2 | cut -d' ' -f1)
    header=$(cd "$layers/$layer" && ls "$folder"/*.h 2>/dev/null | head -n 1)
    if [ -z "$header" ]; then
        echo "FAIL: layer $layer exposes no header of $folder"
        status=1
    fi
    eval "header_$layer=\$header"
done

checked=0
for lower in $names; do
    reach=" $lower $(field "$lower" 3) "
    for other in $names; do
        eval "header=\$header_$other"
        [ -n "$header" ] || continue
        case $reach in
            *" $other "*) check "$lower" "$header" found ;;
            *)
                check "$lower" "$header" missing
                for folder in $(field "$other" 2); do
                    for file in "$layers/$lower/$folder"/*.h "$layers/$lower/$folder"/*.def; do
                        [ -e "$file" ] || continue
                        echo "FAIL: layer $lower's root holds $folder/${file##*/} of layer $other"
                        status=1
                    done
                done
                ;;
        esac
        checked=$((checked + 1))
    done
done
echo "$checked pairs of layers probed"
exit $status
