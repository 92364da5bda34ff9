#!/bin/sh
# links.sh -- archives with Unix modes and symbolic links, into <out>/links: Info-ZIP zip -y
# stores links as links; Python's zipfile writes link members that no tool would make from a
# real tree (a link and then a member below it, links out of the tree in every form).
set -eu
out=$1/links
rm -rf "$out"
mkdir -p "$out/tree/sub"
cd "$out/tree"
printf '#!/bin/sh\necho run\n' >run.sh
printf 'set-id\n' >setid.sh
printf 'private\n' >private.txt
printf 'shared\n' >sub/shared.txt
chmod 0755 run.sh
chmod 4755 setid.sh
chmod 0600 private.txt
chmod 1777 sub
ln -s run.sh inside-link
ln -s sub/shared.txt deeper-link
ln -s /etc/passwd absolute-link
ln -s ../outside/secret.txt parent-link
ln -s chain-b chain-a
ln -s ../outside chain-b
ln -s nowhere dangling-link
zip -q -r -y -X "$out/zip-y.zip" .
cd "$out"
rm -rf tree
python3 - "$out" <<'PY'
import sys, zipfile
out = sys.argv[1]
def link(z, name, target):
    info = zipfile.ZipInfo(name, (2021, 6, 15, 10, 20, 0))
    info.create_system = 3
    info.external_attr = (0o120777 << 16)
    z.writestr(info, target)
def plain(z, name, data, mode=0o644):
    info = zipfile.ZipInfo(name, (2021, 6, 15, 10, 20, 0))
    info.create_system = 3
    info.external_attr = (0o100000 | mode) << 16
    z.writestr(info, data)
with zipfile.ZipFile(out + "/link-then-member.zip", "w") as z:
    link(z, "ldir", "../outside")
    plain(z, "ldir/evil.txt", "evil\n")
    link(z, "ldir2", "sub/../..")
    plain(z, "ldir2/evil2.txt", "evil\n")
    link(z, "dots", "a/../../outside/secret.txt")
    link(z, "self", "self")
PY
