#!/usr/bin/env python3
# exact_times.py -- the modification times an installer gives its files, from archives that
# real tools make of one source tree whose times have odd seconds and parts of a second: zip -r
# (the extended timestamp, to the second), 7-Zip with -mtc=on -mta=on (the NTFS field, to
# 100 ns, with the access time),
# velkor-build (the extended timestamp), and Python's zipfile and zip -X, which write no extra
# field (the DOS time, in 2-second steps and local time). Update=U on exact times: a member a
# second or a part of one newer than the file replaces it, one older leaves it.
#
#   exact_times.py PROGRAM [BUILD]                the Linux program, and velkor-build
#   exact_times.py --wine WINE_RUN MODULE [BUILD]  the Windows module, started through WINE_RUN;
#                                                  velkor-build makes an installer with it too
#
# Wine keeps the times in the Linux file system, so both sides are read with os.stat.
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

SECOND = 10**9
# Each source file was last read this long before it was modified.
ACCESS_BEFORE = 86400 * SECOND + 333

# Source files and their modification times in nanoseconds since 1970 (UTC).
SOURCES = {
    "odd.txt": 1600000001 * SECOND + 123456789,
    # Just short of the next second: the second is cut, not rounded.
    "late.txt": 1600000002 * SECOND + 999999999,
    "deep/sub/nested.bin": 1234567891 * SECOND + 500000001,
    # Before the DOS time's first day, which the extra fields still hold.
    "before-1980.txt": 315532799 * SECOND + 250000000,
    # After 2038: the NTFS field holds it, Info-ZIP writes the extended timestamp's 32 bits
    # unsigned, velkor-build leaves the field out.
    "after-2038.txt": 2240611200 * SECOND + 700000000,
}
# Those that a DOS time can hold (Python's zipfile refuses the others).
DOS_RANGE = {"odd.txt", "late.txt", "deep/sub/nested.bin", "after-2038.txt"}

failures = 0


def check(ok, label):
    global failures
    print(("ok: " if ok else "FAIL: ") + label)
    if not ok:
        failures += 1


def make_tree(root, times, data=None):
    for name, ns in times.items():
        full = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data[name] if data else ("%s\n" % name).encode() * 50)
        os.utime(full, ns=(ns - ACCESS_BEFORE, ns))


def to_second(ns):
    return ns // SECOND * SECOND


def to_100ns(ns):
    return ns // 100 * 100


def dos_times(archive):
    """Each member's DOS time as the installer's local time, in nanoseconds."""
    with zipfile.ZipFile(archive) as z:
        return {i.filename: int(time.mktime(i.date_time + (0, 0, -1))) * SECOND
                for i in z.infolist() if not i.is_dir()}


def extra_ids(archive):
    """The ids of the extra fields of each member's central header."""
    ids = {}
    with zipfile.ZipFile(archive) as z:
        for i in z.infolist():
            found, at = [], 0
            while at + 4 <= len(i.extra):
                found.append(int.from_bytes(i.extra[at:at + 2], "little"))
                at += 4 + int.from_bytes(i.extra[at + 2:at + 4], "little")
            ids[i.filename] = found
    return ids


class Runner:
    def __init__(self, work, program, build, wine):
        self.work, self.program, self.build, self.wine = work, program, build, wine
        self.count = 0

    def path_arg(self, path):
        return "Z:" + path.replace("/", "\\") if self.wine else path

    def installer(self, archive=None, source=None, script=""):
        """An installer of the archive (the program with the archive appended) or of the source
        tree through velkor-build."""
        self.count += 1
        setup = os.path.join(self.work, "setup%d%s" % (self.count, ".exe" if self.wine else ".run"))
        if source:
            script_file = os.path.join(self.work, "script%d.txt" % self.count)
            with open(script_file, "w") as f:
                f.write(script)
            target = ["--module", self.program] if self.wine else ["--linux"]
            subprocess.run([self.build, *target, source, "--script", script_file, "-o", setup,
                            "--quiet"], check=True)
            return setup
        if script:
            subprocess.run(["zip", "-q", "-z", archive], input=script.encode(), check=True)
        with open(setup, "wb") as out:
            for part in (self.program, archive):
                with open(part, "rb") as f:
                    shutil.copyfileobj(f, out)
        os.chmod(setup, 0o755)
        return setup

    def install(self, setup, dest):
        command = ([self.wine] if self.wine else []) + [setup, "-s", "-y",
                                                        "-d" + self.path_arg(dest)]
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=300)
        return done.returncode, done.stdout.decode(errors="replace")


def archives(work, src, build):
    """(label, archive or None, expected times by name, extra field ids that must be there),
    each made by its tool from the tree at src; velkor-build's has no archive of its own."""
    made = []
    exact_second = {n: to_second(t) for n, t in SOURCES.items()}
    # 7-Zip first: reading the files for the other archives moves their access times.
    path = os.path.join(work, "seven.zip")
    subprocess.run(["7z", "a", "-tzip", "-mtc=on", "-mta=on", "-bd", "-bso0", path, "."],
                   cwd=src, check=True)
    made.append(("7-Zip -mtc=on -mta=on: to 100 ns", path,
                 {n: to_100ns(t) for n, t in SOURCES.items()}, 0x000A))
    path = os.path.join(work, "zip.zip")
    subprocess.run(["zip", "-q", "-r", path, "."], cwd=src, check=True)
    made.append(("zip -r: to the second", path, exact_second, 0x5455))
    path = os.path.join(work, "zipfile.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(DOS_RANGE):
            z.write(os.path.join(src, name), name)
    made.append(("Python's zipfile: the DOS time", path, dos_times(path), None))
    path = os.path.join(work, "zipX.zip")
    subprocess.run(["zip", "-q", "-r", "-X", path, "."], cwd=src, check=True)
    made.append(("zip -X: the DOS time", path, dos_times(path), None))
    if build:
        # Past 2038 the builder writes the DOS time alone.
        expected = dict(exact_second)
        probe = os.path.join(work, "probe.run")
        subprocess.run([build, "--linux", src, "-o", probe, "--quiet"], check=True)
        expected["after-2038.txt"] = dos_times(probe)["after-2038.txt"]
        made.append(("velkor-build: to the second", None, expected, 0x5455))
    return made


def installed_times(dest):
    found = {}
    for root, _, names in os.walk(dest):
        for name in names:
            full = os.path.join(root, name)
            found[os.path.relpath(full, dest).replace(os.sep, "/")] = os.stat(full).st_mtime_ns
    return found


def accessed_times(dest):
    return {n: os.stat(os.path.join(dest, *n.split("/"))).st_atime_ns
            for n in installed_times(dest)}


def check_times(runner, src):
    for label, archive, expected, field in archives(runner.work, src, runner.build):
        if archive:
            ids = extra_ids(archive)
            has = [n for n in expected if field in ids[n]] if field else \
                [n for n in expected if ids[n]]
            check(has == list(expected) if field else not has,
                  "%s: the archive's extra fields are as this test expects (%s)" % (label, has))
            setup = runner.installer(archive)
        else:
            setup = runner.installer(source=src)
        dest = os.path.join(runner.work, "out%d" % runner.count)
        code, said = runner.install(setup, dest)
        got = installed_times(dest)
        wrong = {n: (got.get(n), t) for n, t in expected.items() if got.get(n) != t}
        check(code == 0 and not wrong and set(got) == set(expected),
              "%s: every file's modification time (exit %d, wrong as got/expected: %s%s)" % (
                  label, code, wrong, "" if code == 0 else "; " + said[-500:]))
        if field == 0x000A:
            wrong = {n: (t, to_100ns(SOURCES[n] - ACCESS_BEFORE))
                     for n, t in accessed_times(dest).items()
                     if t != to_100ns(SOURCES[n] - ACCESS_BEFORE)}
            check(not wrong, "%s: every file's access time (wrong: %s)" % (label, wrong))
        if archive and not field:
            # The fallback shows: no file keeps its source's odd second or its part of one.
            check(all(t % (2 * SECOND) == 0 for t in got.values()),
                  "%s: in 2-second steps" % label)


# Update=U: (name, member's time, existing file's time, replaced) in nanoseconds; each pair lies
# within one 2-second step. zip and 7-Zip round the DOS time up, so that by it alone the member
# as old as the file, and 7-Zip's older one, would replace it.
BASE = 1600000000 * SECOND
UPDATE_CASES = {
    "zip": [("newer.txt", BASE + SECOND, BASE, True),
            ("older.txt", BASE, BASE + SECOND, False),
            ("same.txt", BASE + SECOND, BASE + SECOND, False)],
    "7z": [("newer.txt", BASE + 600000000, BASE + 300000000, True),
           ("older.txt", BASE + 300000000, BASE + 600000000, False)],
}


def check_update(runner):
    for tool, cases in UPDATE_CASES.items():
        src = os.path.join(runner.work, "update-src-" + tool)
        make_tree(src, {n: m for n, m, _, _ in cases},
                  {n: b"from the archive\n" for n, _, _, _ in cases})
        archive = os.path.join(runner.work, "update-%s.zip" % tool)
        if tool == "zip":
            subprocess.run(["zip", "-q", "-r", archive, "."], cwd=src, check=True)
        else:
            subprocess.run(["7z", "a", "-tzip", "-bd", "-bso0", archive, "."], cwd=src,
                           check=True)
        setup = runner.installer(archive, script="Update=U\n")
        dest = os.path.join(runner.work, "update-dest-" + tool)
        make_tree(dest, {n: e for n, _, e, _ in cases}, {n: b"existing\n" for n, _, _, _ in cases})
        code, said = runner.install(setup, dest)
        got = installed_times(dest)
        for name, member, existing, replaced in cases:
            with open(os.path.join(dest, name), "rb") as f:
                data = f.read()
            want = (b"from the archive\n", member) if replaced else (b"existing\n", existing)
            check(code == 0 and (data, got[name]) == want,
                  "Update=U, %s, %s: %s (exit %d, got %s)" % (
                      tool, name, "replaced" if replaced else "kept", code, (data, got[name])))


def main():
    args = sys.argv[1:]
    wine = None
    if args and args[0] == "--wine":
        wine, args = args[1], args[2:]
    program = os.path.abspath(args[0])
    build = os.path.abspath(args[1]) if len(args) > 1 and os.path.exists(args[1]) else None
    if not build:
        print("note: no velkor-build (%s): its archive is left out" % " ".join(args[1:]))
    # The DOS time is local time: on Linux a zone half an hour off UTC, so that a time taken
    # as the wrong one shows; Wine keeps the zone it found when its prefix was made.
    os.environ["TZ"] = "UTC" if wine else "Asia/Kolkata"
    os.environ.pop("SOURCE_DATE_EPOCH", None)
    time.tzset()
    work = tempfile.mkdtemp(prefix="velkor-times-")
    try:
        src = os.path.join(work, "src")
        make_tree(src, SOURCES)
        runner = Runner(work, program, build, wine)
        check_times(runner, src)
        check_update(runner)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d check(s) failed" % failures if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
