#!/usr/bin/env python3
# link_race.py -- a racer swaps a folder of the destination with a link to a folder outside it
# (renameat2 with RENAME_EXCHANGE, in a loop) while the Linux program installs into it or runs
# Delete there. Everything outside the destination (path, type, mode, size, times, link target
# and contents) is listed before and after each run: any difference fails. A hard link in the
# destination to a read-only file outside is replaced and deleted without that file changing.
#
#   link_race.py PROGRAM
#
# VELKOR_SOAK=N runs each race N times instead of the default.
import ctypes
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

RENAME_EXCHANGE = 2
AT_FDCWD = -100
DATE_1990 = 631152000  # 1990-01-01


def racer_loop(first, second):
    """Swaps the two entries until killed."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.renameat2.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                               ctypes.c_uint]
    a, b = first.encode(), second.encode()
    while True:
        libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE)


def listing(root, skip):
    """Every entry below root except the folder skip and what is below it."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel == skip or rel.startswith(skip + os.sep):
            dirs[:] = []
            continue
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.relpath(path, root) == skip:
                continue
            info = os.lstat(path)
            entry = [oct(info.st_mode), info.st_size, info.st_mtime_ns]
            if os.path.islink(path):
                entry.append(os.readlink(path))
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    entry.append(hashlib.sha1(f.read()).hexdigest())
            entries[os.path.relpath(path, root)] = entry
    return entries


def differences(before, after):
    keys = sorted(set(before) | set(after))
    return ["%s: %s -> %s" % (k, before.get(k), after.get(k)) for k in keys
            if before.get(k) != after.get(k)]


def make_installer(work, program, name, files, folders, script=""):
    """files: {path: (bytes, mode)}; folders: {path: mode}, all dated 1990, zipped by zip."""
    app = os.path.join(work, "app-" + name)
    for path, mode in folders.items():
        os.makedirs(os.path.join(app, path), exist_ok=True)
    for path, (data, mode) in files.items():
        full = os.path.join(app, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        os.chmod(full, mode)
        os.utime(full, (DATE_1990, DATE_1990))
    for path, mode in sorted(folders.items(), key=lambda p: -len(p[0])):
        full = os.path.join(app, path)
        os.chmod(full, mode)
        os.utime(full, (DATE_1990, DATE_1990))
    archive = os.path.join(work, name + ".zip")
    subprocess.run(["zip", "-q", "-r", "-y", archive, "."], cwd=app, check=True)
    if script:
        subprocess.run(["zip", "-q", "-z", archive], input=script.encode(), check=True)
    setup = os.path.join(work, name + ".run")
    with open(setup, "wb") as out:
        for part in (program, archive):
            with open(part, "rb") as f:
                shutil.copyfileobj(f, out)
    os.chmod(setup, 0o755)
    return setup


def plant_outside(victim, names, every=3):
    """Files at a third of the names the members would take, half of those read-only, and
    their folders; the other names are free for a file to be made there."""
    for i, name in enumerate(names):
        if i % every != 0:
            os.makedirs(os.path.dirname(os.path.join(victim, name)), exist_ok=True)
            continue
        full = os.path.join(victim, name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if os.path.exists(full):
            continue
        with open(full, "w") as f:
            f.write("outside %s\n" % name)
        os.chmod(full, 0o444 if i % 2 else 0o644)
    for folder, _, _ in os.walk(victim):
        os.utime(folder, (DATE_1990 * 2, DATE_1990 * 2))


class Race:
    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.failures = 0

    def sandbox(self, run, swapped, prepare):
        """root/outside/victim, and root/dest with the folder swapped and its link partner."""
        root = os.path.join(self.work, "run%d" % run)
        shutil.rmtree(root, ignore_errors=True)
        dest = os.path.join(root, "dest")
        victim = os.path.join(root, "outside", "victim")
        os.makedirs(os.path.join(dest, swapped))
        os.makedirs(victim)
        prepare(dest, victim)
        os.symlink(victim, os.path.join(dest, ".link"))
        return root, dest

    def race(self, label, setup, swapped, prepare, runs, args=()):
        bad = []
        for run in range(runs):
            root, dest = self.sandbox(run, swapped, prepare)
            before = listing(root, "dest")
            racer = subprocess.Popen([sys.executable, __file__, "--racer",
                                      os.path.join(dest, swapped), os.path.join(dest, ".link")])
            time.sleep(0.02)
            try:
                done = subprocess.run([setup, "-s", "-y", "-d" + dest, *args],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, timeout=300)
            finally:
                racer.kill()
                racer.wait()
            changed = differences(before, listing(root, "dest"))
            text = done.stdout.decode(errors="replace")
            if changed or done.returncode < 0 or "Sanitizer" in text:
                bad.append("run %d: exit %d, %d changes outside: %s" % (
                    run + 1, done.returncode, len(changed), "; ".join(changed[:3]) or text[-300:]))
            shutil.rmtree(root, ignore_errors=True)
        self.report(label, bad, runs)

    def report(self, label, bad, runs=1):
        if bad:
            self.failures += 1
            print("FAIL: %s: %d of %d runs: %s" % (label, len(bad), runs, "; ".join(bad[:3])))
        else:
            print("ok: %s (%d runs)" % (label, runs))

    def members(self, runs):
        names = ["f%03d.txt" % i for i in range(150)] + \
                ["d%d/g%03d.txt" % (i % 5, i) for i in range(300)]
        files = {"sub/" + n: (("member %s\n" % n).encode() * 20, 0o444 if i % 3 else 0o640)
                 for i, n in enumerate(names)}
        folders = {"sub": 0o700, **{"sub/d%d" % i: 0o700 for i in range(5)}}
        setup = make_installer(self.work, self.program, "members", files, folders)
        self.race("members into a folder swapped with a link", setup, "sub",
                  lambda dest, victim: plant_outside(victim, names), runs)
        self.race("members into a folder swapped with a link, one worker", setup, "sub",
                  lambda dest, victim: plant_outside(victim, names), runs, ["-j1"])

    def deletes(self, runs):
        names = ["n%03d.txt" % i for i in range(900)] + ["m%03d.dat" % i for i in range(20)]

        def prepare(dest, victim):
            plant_outside(victim, names + ["deep/x%d.txt" % i for i in range(20)])
            plant_outside(os.path.join(dest, "old"), names + ["deep/x%d.txt" % i
                                                                for i in range(20)], 1)

        for script in ("Delete=old/*.txt\n", "Delete=old\n"):
            setup = make_installer(self.work, self.program, "delete%d" % len(script),
                                   {"readme.txt": (b"installed\n", 0o644)}, {}, script)
            self.race(script.strip() + " while old is swapped with a link", setup, "old",
                      prepare, runs)

    def hard_links(self):
        """A hard link in the destination to a read-only file outside: a replacement takes the
        name without touching the file (a rename needs no write permission), a Delete leaves
        it with a warning line."""
        for label, script, warned in (("replaced", "", False), ("deleted", "Delete=shared.txt\n", True)):
            root = os.path.join(self.work, "hard-" + label)
            dest = os.path.join(root, "dest")
            os.makedirs(dest)
            outside = os.path.join(root, "outside.txt")
            with open(outside, "w") as f:
                f.write("outside, read-only\n")
            os.chmod(outside, 0o444)
            os.link(outside, os.path.join(dest, "shared.txt"))
            files = {"readme.txt": (b"installed\n", 0o644)}
            if not script:
                files["shared.txt"] = (b"the member\n", 0o644)
            setup = make_installer(self.work, self.program, "hard-" + label, files, {}, script)
            before = listing(root, "dest")
            done = subprocess.run([setup, "-s", "-y", "-d" + dest], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            text = done.stdout.decode(errors="replace")
            bad = differences(before, listing(root, "dest"))
            if oct(os.stat(outside).st_mode & 0o777) != oct(0o444):
                bad.append("the outside file lost its read-only mode")
            kept = None
            if os.path.exists(os.path.join(dest, "shared.txt")):
                with open(os.path.join(dest, "shared.txt")) as f:
                    kept = f.read()
            if warned and ("shared.txt is read-only and has other names" not in text
                           or kept != "outside, read-only\n"):
                bad.append("no warning, or the shared entry went: " + text[-300:])
            if not warned and (kept != "the member\n" or done.returncode != 0):
                bad.append("exit %d, shared.txt holds %r: %s" % (done.returncode, kept, text[-300:]))
            self.report("a hard link to a read-only file outside, " + label, bad)


def main():
    if sys.argv[1] == "--racer":
        racer_loop(sys.argv[2], sys.argv[3])
        return 0
    program = os.path.abspath(sys.argv[1])
    runs = int(os.environ.get("VELKOR_SOAK", "8"))
    work = tempfile.mkdtemp(prefix="velkor-race-")
    race = Race(program, work)
    try:
        race.members(runs)
        race.deletes(runs)
        race.hard_links()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if race.failures else 0


if __name__ == "__main__":
    sys.exit(main())
