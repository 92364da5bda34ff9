#!/bin/sh
# reproducible.sh -- the same inputs give the same bytes: the tree built twice in different
# folders, with other owners, other access times, another number of threads and another
# working folder; with SOURCE_DATE_EPOCH also with other modification times.
. "$(dirname "$0")/lib.sh"
cd "$WORK"
export TZ=UTC

make_tree one/app
rm one/app/docs/readme-link.txt  # a link's own times cannot be copied by every cp
head -c $((20 << 20)) /dev/urandom | base64 >one/app/bin/large.txt  # packed in pieces
printf 'Title=Same\nSilent=1\n' >script.txt
mkdir two
cp -a one/app two/app
chown -R nobody:nogroup two/app 2>/dev/null || chown -R 65534:65534 two/app
touch -a -d '2001-02-03 04:05:06' two/app/readme.txt two/app/bin/data.bin
find one/app -exec touch -a -d '2030-01-01' {} +

(cd one && "$VELKOR_BUILD" --linux app --script ../script.txt -o ../a.run >/dev/null)
(cd "$WORK/two/app/.." && "$VELKOR_BUILD" --linux --jobs 1 "$WORK/two/app" --script "$WORK/script.txt" \
    -o "$WORK/b.run" >/dev/null)
check "two folders, other owners and access times, one thread: the same bytes" cmp a.run b.run
zip_fields a.run >fields.txt
check "no extra fields that could carry owners, only the timestamp" \
    sh -c '[ -s fields.txt ] && ! awk "\$5 != 9" fields.txt | grep -q .'

# Modification times clamped to SOURCE_DATE_EPOCH: files touched later give the same bytes; a
# file older than it keeps its own time, to the second.
find two/app -exec touch -m -d '2031-05-05 10:00' {} +
for tree in one two; do touch -m -d '2020-09-13 12:26:41.75' $tree/app/bin/data.bin; done
export SOURCE_DATE_EPOCH=1700000000
(cd one && "$VELKOR_BUILD" --linux app --script ../script.txt -o ../c.run >/dev/null)
(cd two && "$VELKOR_BUILD" --linux app --script ../script.txt -o ../d.run >/dev/null)
check "times clamped to SOURCE_DATE_EPOCH: the same bytes" cmp c.run d.run
check "the clamped time is in the headers" sh -c 'unzip -Z -T c.run | grep -q " 20231114.221320 readme.txt$"'
zip_stamps c.run >stamps.txt
check "the extended timestamp in both headers: the epoch, or an older file's own second" \
    python3 - stamps.txt <<'PY'
import sys
lines = [l.split() for l in open(sys.argv[1])]
own = {"bin/data.bin": "1600000001"}
wrong = [l for l in lines if l[1:] != [own.get(l[0].rstrip("/"), "1700000000")] * 2]
sys.exit("%d members, wrong: %s" % (len(lines), wrong) if wrong or len(lines) < 5 else 0)
PY

# Split volumes, and the Windows module with its icon and version when the win64 build is there.
(cd one && "$VELKOR_BUILD" --linux app --split 1m -o ../split-a.run >/dev/null)
(cd two && "$VELKOR_BUILD" --linux app --split 1m -o ../split-b.run >/dev/null)
same=1
for f in split-a.run split-a.z*; do cmp -s "$f" "split-b${f#split-a}" || same=0; done
check "split volumes: the same bytes" [ "$same" = 1 ]
if [ -f "${VELKOR_WIN64_MODULE:-}" ]; then
    windows="--module $VELKOR_WIN64_MODULE --icon $VELKOR_SOURCE_DIR/res/velkor.ico --version-info ProductName=Same"
    (cd one && "$VELKOR_BUILD" $windows app -o ../a.exe >/dev/null)
    (cd two && "$VELKOR_BUILD" $windows --jobs 3 app -o ../b.exe >/dev/null)
    check "a Windows installer with its resources: the same bytes" cmp a.exe b.exe
fi
finish_test
