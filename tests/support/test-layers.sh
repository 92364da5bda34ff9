#!/bin/sh
# test-layers.sh LAYER_LIST TEST_LINKS -- each test binary links only its own layer, the layers
# below it and the test support of those layers. LAYER_LIST is the build's list of layers
# (name|folders|layers below, from cmake/layers.cmake); TEST_LINKS has a line for each support
# library ("support NAME LAYER") and each test binary ("binary NAME LAYER MAP"), LAYER "none"
# for what stands on no layer. The libraries of a binary are the LOAD lines of its linker map.
set -u
layers=$1
links=$2
status=0

# reach LAYER: the layer and every layer below it; nothing for "none".
reach() {
    [ "$1" = none ] && return
    awk -F'|' -v l="$1" '$1 == l { print $1; n = split($3, b, " "); for (i = 1; i <= n; i++) print b[i] }' "$layers"
}
is_layer() { awk -F'|' -v l="$1" '$1 == l { found = 1 } END { exit !found }' "$layers"; }

while read -r kind name layer map; do
    [ "$kind" = binary ] || continue
    if ! is_layer "$layer" && [ "$layer" != none ]; then
        echo "FAIL: $name: no layer $layer in the build"
        status=1
        continue
    fi
    if ! grep -q '^LOAD ' "$map" 2>/dev/null; then
        echo "FAIL: $name: no linker map with LOAD lines at $map"
        status=1
        continue
    fi
    allowed=$(reach "$layer")
    linked=$(sed -n 's/^LOAD .*libvelkor_\([a-z0-9_]*\)\.a$/\1/p' "$map" | sort -u)
    shown=
    for library in $linked; do
        if is_layer "$library"; then
            need=$library
        else
            need=$(awk -v n="velkor_$library" '$1 == "support" && $2 == n { print $3 }' "$links")
            if [ -z "$need" ]; then
                echo "FAIL: $name links libvelkor_$library.a, neither a layer nor test support"
                status=1
                continue
            fi
        fi
        if [ "$need" != none ] && ! printf '%s\n' $allowed | grep -qx "$need"; then
            echo "FAIL: $name (layer $layer) links libvelkor_$library.a of layer $need"
            status=1
        fi
        shown="$shown $library"
    done
    if [ "$layer" != none ] && ! printf '%s\n' $linked | grep -qx "$layer"; then
        echo "FAIL: $name does not link its own layer $layer"
        status=1
    fi
    echo "$name ($layer):$shown"
done <"$links"
exit $status
