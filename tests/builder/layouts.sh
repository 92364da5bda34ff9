#!/bin/sh
# layouts.sh -- installers made by velkor-build as users make them, read back by Info-ZIP's
# unzip and zip, 7-Zip and Python, and installed by the Linux program: names, modes, flags,
# excludes, prefixes, levels, split volumes, scripts, translations and the checks that stop a
# build.
. "$(dirname "$0")/lib.sh"
cd "$WORK"

make_tree app
printf 'Title=Layouts\nSilent=1\n' >script.txt
build() { "$VELKOR_BUILD" --linux "$@"; }

# The archive as the tools see it.
build app --script script.txt --exclude '*.tmp' --exclude .git -o setup.run >build.out 2>build.err
check "a Linux installer is built" test -x setup.run
unzip -Z1 setup.run >names.txt 2>/dev/null
cat >expected.txt <<'NAMES'
bin/data.bin
bin/run.sh
cache/
docs/Größe/naïve.txt
docs/empty.txt
docs/numbers.txt
docs/readme-link.txt
empty/
readme.txt
NAMES
check "members sorted by name, excludes left out (their folder stays, now empty), the link kept, no entries for folders that files name" cmp names.txt expected.txt
check "unzip tests every member" unzip -tq setup.run
check "7-Zip tests every member" 7z t setup.run
check "the script is the archive comment" sh -c 'unzip -zq setup.run | cmp - script.txt'
zip_fields setup.run >fields.txt
check "the UTF-8 flag on the non-ASCII names only" sh -c \
    '[ "$(awk "\$2 == 1 {print \$1}" fields.txt | tr "\n" " ")" = "docs/Größe/naïve.txt " ]'
check "the run bit kept in the Unix mode" grep -q '^bin/run.sh 0 0o100755 ' fields.txt
check "folders keep their folder mode" grep -q '^empty/ 0 0o40755 ' fields.txt
check "only the extended timestamp as extra field, made on Unix" \
    sh -c '! awk "\$5 != 9 || \$6 != 3" fields.txt | grep -q .'
check "text deflated, random data stored" sh -c \
    'grep -q "^docs/numbers.txt 0 0o100644 8 " fields.txt && grep -q "^bin/data.bin 0 0o100644 0 " fields.txt'
check "the summary line counts the members and bytes" \
    grep -Eq '^velkor-build: setup.run: 9 members, [0-9]+ bytes in, [0-9]+ bytes out \([0-9.]+%\), [0-9.]+ s$' build.out
check "no progress line into a pipe" sh -c '! grep -q "%" build.err'
check "a progress line on a terminal" sh -c 'script -qfec "\"$VELKOR_BUILD\" --linux app -o tty.run" /dev/null |
    tr "\r" "\n" | grep -Eq "velkor-build: +[0-9]+%  [0-9]+/[0-9]+ members"'
check "the link to nothing is named, and left out" sh -c 'ln -s nowhere app/gone && \
    "$VELKOR_BUILD" --linux app -o gone.run 2>&1 | grep -q "a link to nothing, left out"'
ln -s ../nowhere app/docs/gone2
ln -s /nowhere app/docs/gone3
"$VELKOR_BUILD" --linux app -o gone.run >/dev/null 2>gone.err
check "three links to nothing are one warning line with their count" sh -c \
    '[ "$(cat gone.err)" = "velkor-build: warning: 3 links to nothing, left out (the first: $PWD/app/docs/gone2)" ]'
rm app/gone app/docs/gone2 app/docs/gone3

# Links: kept as links for the Linux program where they stay inside their source, else packed
# as what they lead to; --links follow packs every one as its target.
check "a link inside the source is a link member for the Linux program" \
    grep -q '^docs/readme-link.txt 0 0o120777 ' fields.txt
check "the link member holds its target as written" sh -c \
    '[ "$(unzip -p setup.run docs/readme-link.txt)" = ../readme.txt ]'
mkdir -p outside && echo far >outside/far.txt
ln -s "$WORK/outside/far.txt" app/bin/absolute.txt
ln -s ../../outside/far.txt app/bin/climbing.txt
build app -o links.run >/dev/null 2>&1
zip_fields links.run >links.txt
check "links that leave the source are packed as what they lead to" sh -c \
    'grep -q "^bin/absolute.txt 0 0o100644 " links.txt && grep -q "^bin/climbing.txt 0 0o100644 " links.txt'
build app --links follow -o followed.run >/dev/null 2>&1
zip_fields followed.run >followed.txt
check "--links follow packs the link as its file" grep -q '^docs/readme-link.txt 0 0o100644 ' followed.txt
check_fails "the Windows module keeps no links" "the Windows module makes no links" \
    "$VELKOR_BUILD" app --links keep -o links.exe
check_fails "--links takes keep or follow" "--links takes keep or follow" \
    "$VELKOR_BUILD" --linux app --links copy -o links.run
rm -rf app/bin/absolute.txt app/bin/climbing.txt outside
check "the Linux program installs it" ./setup.run -s "-d$WORK/installed"
check "the link member is installed as a link" sh -c \
    '[ "$(readlink installed/docs/readme-link.txt)" = ../readme.txt ]'
check "installed as packed" sh -c 'diff -r installed app | grep -v -e "^Only in app: .git" \
    -e "^Only in app: notes.tmp" -e "^Only in app/cache: old.tmp" | grep -q . && exit 1 || exit 0'
check "the empty folder is installed" test -d installed/empty

# Sources, prefixes, levels.
build app/readme.txt app/docs --prefix "Demo App/v1" -o prefixed.run >/dev/null
unzip -Z1 prefixed.run >prefixed.txt
check "a prefix goes in front of every name, its folders made on the way" sh -c \
    '[ "$(head -1 prefixed.txt)" = "Demo App/v1/Größe/naïve.txt" ] && ! grep -qv "^Demo App/v1/." prefixed.txt'
check "a file source is named by its own name" sh -c 'unzip -Z1 prefixed.run | grep -qx "Demo App/v1/readme.txt"'
mkdir nothing
check_fails "sources without files or folders" "nothing to pack" "$VELKOR_BUILD" --linux nothing -o nothing.run
check_fails "two sources that give one name" "comes from two sources" \
    "$VELKOR_BUILD" --linux app/readme.txt app -o twice.run
check "level 0 stores every member" sh -c '"$VELKOR_BUILD" --linux --level 0 app -o stored.run >/dev/null &&
    unzip -Zv stored.run | grep "compression method" | grep -qv "none (stored)" && exit 1 || exit 0'
check "level 12 packs tighter than level 1" sh -c '"$VELKOR_BUILD" --linux --level 1 app -o l1.run >/dev/null &&
    "$VELKOR_BUILD" --linux --level 12 app -o l12.run >/dev/null && unzip -tq l12.run >/dev/null &&
    [ $(stat -c %s l12.run) -lt $(stat -c %s l1.run) ]'
check "the installer inside its own source is not packed into itself" sh -c \
    'cp setup.run app/old.run && "$VELKOR_BUILD" --linux app -o app/new.run >/dev/null &&
     "$VELKOR_BUILD" --linux app -o app/new.run >/dev/null && ! unzip -Z1 app/new.run | grep -qx new.run &&
     unzip -Z1 app/new.run | grep -qx old.run'
rm -f app/new.run app/old.run

# Split volumes: the split signature first, records whole, disk numbers in the headers; Info-ZIP
# joins them (zip -s 0) and 7-Zip reads them once the last one is the archive alone.
mkdir split
for i in $(seq 1 25); do (seq 1 $((i * 700)); head -c 15000 /dev/urandom | base64) >"split/t$i.txt"; done
build split --script script.txt --split 64k -o split/../vol.run >split.out
count=$(ls vol.z?? | wc -l)
check "volumes vol.z01... beside the installer" [ "$count" -ge 8 ]
check "each volume holds at most 64k" sh -c '! find . -name "vol.z*" -size +64k | grep -q .'
check "the first volume starts with the split signature" sh -c '[ "$(head -c 4 vol.z01 | od -An -tx1 | tr -d " ")" = 504b0708 ]'
program_size=$(stat -c %s "$VELKOR_LINUX_PROGRAM")
tail -c +$((program_size + 1)) vol.run >vol.zip
check "the installer is the program followed by the last volume" sh -c \
    'head -c '"$program_size"' vol.run | cmp - "$VELKOR_LINUX_PROGRAM" && [ $(stat -c %s vol.zip) -le 65536 ]'
check "Info-ZIP joins the volumes, unzip tests the joined archive" sh -c \
    'zip -q -s 0 vol.zip --out joined.zip && unzip -tq joined.zip'
check "7-Zip tests the split archive" 7z t vol.zip
check "the members' disk numbers and offsets hold" sh -c 'python3 - <<PY
import zipfile
z = zipfile.ZipFile("joined.zip")
assert len(z.namelist()) == 25 and z.testzip() is None
PY'
check "velkor-build checks the split installer" "$VELKOR_BUILD" check vol.run
mv vol.z03 vol.z03.away
"$VELKOR_BUILD" check vol.run >missing.out 2>&1
check "a missing volume is one line naming it, and the check fails" sh -c \
    '! "$VELKOR_BUILD" check vol.run >/dev/null 2>&1 &&
     [ $(grep -c "error" missing.out) -eq 1 ] && grep -q "error: volume vol.z03 is missing: [1-9][0-9]* of 25 members cannot be tested" missing.out'
mv vol.z03.away vol.z03
check "the Linux program installs the split installer" sh -c \
    './vol.run -s -d"$PWD/split-installed" >/dev/null 2>&1 && diff -r split split-installed'
# A directory that starts on an earlier volume than the end records (which the module cannot
# read yet): Info-ZIP and velkor-build check read it.
mkdir many
python3 -c "
for i in range(1500): open('many/file-with-a-rather-long-name-%04d.txt' % i, 'w').write('%d\n' % i)"
build many --split 64k -o many.run >/dev/null
tail -c +$((program_size + 1)) many.run >many.zip
check "the directory spans volumes" python3 -c "
import struct; d = open('many.zip', 'rb').read(); e = d.rfind(b'PK\x05\x06')
this, start = struct.unpack_from('<HH', d, e + 4); assert start < this, (start, this)"
check "Info-ZIP joins them" sh -c 'zip -q -s 0 many.zip --out many-joined.zip && unzip -tq many-joined.zip'
check "velkor-build checks them" sh -c '"$VELKOR_BUILD" check many.run | grep -q "1500 members, .* tested"'
check_fails "a volume smaller than 64k is refused" "at least 64k" "$VELKOR_BUILD" --linux split --split 1000 -o x.run
check "a missing output folder is made, volumes included" sh -c \
    '"$VELKOR_BUILD" --linux split --split 64k -o out/deeper/vol.run >/dev/null &&
     test -x out/deeper/vol.run && test -f out/deeper/vol.z01'
: >plainfile
check_fails "an output below a file says so" "plainfile: not a folder" \
    "$VELKOR_BUILD" --linux app -o plainfile/setup.run

# A wrong option: one line that says what was wrong and where the options are.
"$VELKOR_BUILD" --lvl 3 app -o x.run >option.out 2>&1
check "an unknown option is one line naming it and --help" sh -c \
    '[ "$(cat option.out)" = "velkor-build: unknown option --lvl (velkor-build --help lists the options)" ]'

# The script is checked first: errors stop the build, warnings do not unless --strict.
printf 'Titel=x\n' >bad.txt
check_fails "a misspelt keyword stops the build" "bad.txt:1:1: error: unknown keyword \"Titel\": did you mean Title?" \
    "$VELKOR_BUILD" --linux app --script bad.txt -o bad.run
check "nothing is written for a script with errors" test ! -e bad.run
printf 'Title=x\nAuthor=me\n' >warn.txt
check "a warning does not stop the build" "$VELKOR_BUILD" --linux app --script warn.txt -o warn.run
check_fails "--strict makes it an error" "warn.txt:2:1: warning: unknown keyword \"Author\"" \
    "$VELKOR_BUILD" --linux --strict app --script warn.txt -o strict.run
check_fails "check SCRIPT alone, its exit code" "did you mean Title?" "$VELKOR_BUILD" check bad.txt
# The script checked against the program it is for: the Linux program takes "./" and "/".
printf 'Path=./HNewDocs\n' >relative.txt
printf 'Path=/opt/x\n' >absolute.txt
check "a Path of ./ passes for the Linux program" sh -c \
    '"$VELKOR_BUILD" check --linux relative.txt | grep -qx "relative.txt: no findings"'
check "a Path of / passes for the Linux program" sh -c \
    '"$VELKOR_BUILD" --linux app --script absolute.txt -o abs.run 2>&1 >/dev/null | grep -q . && exit 1 || exit 0'
check_fails "a Path of ./ is an error for the Windows module" '"./" is not read as relative' \
    "$VELKOR_BUILD" check relative.txt

# The finished installer checked: a changed byte in a member is found.
check "list prints every member" sh -c '"$VELKOR_BUILD" list setup.run | grep -q " docs/numbers.txt$"'
cp setup.run damaged.run
offset=$(python3 -c 'import zipfile; z = zipfile.ZipFile("damaged.run"); i = z.getinfo("docs/numbers.txt"); print(i.header_offset + 30 + len(i.filename) + 100)')
printf 'X' | dd of=damaged.run bs=1 seek="$offset" conv=notrunc 2>/dev/null
check_fails "check finds the damaged member" "docs/numbers.txt: " "$VELKOR_BUILD" check damaged.run

# The translation tool's block, by the builder: the same bytes, and its checks.
python3 "$VELKOR_SOURCE_DIR/tools/make-message-block.py" "$VELKOR_SOURCE_DIR/translations/de.txt" -o py.block >/dev/null
"$VELKOR_BUILD" message-block "$VELKOR_SOURCE_DIR/translations/de.txt" -o cc.block >/dev/null
check "the builder's message block is the tool's, byte for byte" cmp py.block cc.block
sed 's/| Close |/| Clsoe |/' "$VELKOR_SOURCE_DIR/translations/de.txt" >misspelt.txt
line=$(grep -n '| Clsoe |' misspelt.txt | cut -d: -f1)
check_fails "a misspelt original names its line" "misspelt.txt:$line: error: message 125 is \"Close\", not \"Clsoe\"" \
    "$VELKOR_BUILD" message-block misspelt.txt -o t.block
check_fails "the Linux program reads no message block" "the Linux program shows no translated texts" \
    "$VELKOR_BUILD" --linux app --translation "$VELKOR_SOURCE_DIR/translations/de.txt" -o de.run

finish_test
