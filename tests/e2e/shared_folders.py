#!/usr/bin/env python3
# shared_folders.py -- members that share deep folders no member names, installed again and again
# with the default workers into a fresh destination. zip -D, Python's zipfile and 7-Zip write such
# archives: the folders are made on the way by whichever member reaches them first, while other
# members look at the same folders. Every run must end with exit code 0 and leave the whole tree.
#
#   shared_folders.py PROGRAM                  the Linux program
#   shared_folders.py --wine WINE_RUN MODULE   the Windows module, started through WINE_RUN
#
# VELKOR_SOAK=N runs every archive N times instead of the default (a soak of hundreds of runs).
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

DATE = (2021, 6, 15, 10, 20, 0)


def deep_names(rng, count, depth):
    """count file names in random nested folders that overlap at every depth."""
    names = set()
    while len(names) < count:
        steps = ["d%d" % rng.randrange(3) for _ in range(rng.randrange(1, depth + 1))]
        names.add("/".join(steps + ["f%d.txt" % rng.randrange(40)]))
    return sorted(names, key=lambda _: rng.random())


def write_zipfile(path, names, folders_after=False):
    """names in the given order, without folder entries, or with each folder's entry after all
    of its files (as some producers write them)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in names:
            z.writestr(zipfile.ZipInfo(name, DATE), ("%s\n" % name) * (1 + len(name) % 7))
        if folders_after:
            folders = sorted({name.rsplit("/", i)[0] + "/" for name in names
                              for i in range(1, name.count("/") + 1)}, key=len, reverse=True)
            for folder in folders:
                z.writestr(zipfile.ZipInfo(folder, DATE), "")


def make_tree(root, names):
    for name in names:
        full = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(("%s\n" % name) * (1 + len(name) % 7))


def archives(work):
    """(label, path) of each archive, made by the tools that write them."""
    made = []
    src = os.path.join(work, "src")
    three = ["a/b/c/d/e/f.txt", "a/b/y.bin", "a/x.txt"]
    make_tree(src, three)
    for label, order in (("zip -D, the deepest member first", three),
                         ("zip -D, the shallowest member first", three[::-1])):
        path = os.path.join(work, "zipD%d.zip" % len(made))
        subprocess.run(["zip", "-q", "-D", "-X", path] + order, cwd=src, check=True)
        made.append((label, path))
    rng = random.Random(28)
    many = deep_names(rng, 600, 6)
    path = os.path.join(work, "python.zip")
    write_zipfile(path, many)
    made.append(("Python's zipfile, 600 members in random nested folders", path))
    path = os.path.join(work, "after.zip")
    write_zipfile(path, deep_names(rng, 200, 5), folders_after=True)
    made.append(("Python's zipfile, each folder's entry after its files", path))
    if shutil.which("7z"):
        src7 = os.path.join(work, "src7")
        names7 = deep_names(rng, 300, 5)
        make_tree(src7, names7)
        path = os.path.join(work, "seven.zip")
        # Files named one by one: no folder entries.
        subprocess.run(["7z", "a", "-tzip", "-bd", "-bso0", path] + names7, cwd=src7, check=True)
        made.append(("7-Zip, 300 files named one by one", path))
    return made


def expected_tree(path):
    files, folders = {}, set()
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            name = info.filename.replace("\\", "/").rstrip("/")
            steps = name.split("/")
            folders.update("/".join(steps[:i]) for i in range(1, len(steps)))
            if info.filename.endswith("/"):
                folders.add(name)
            else:
                files[name] = z.read(info)
    return files, folders


def found_tree(dest):
    files, folders = {}, set()
    for root, dirs, names in os.walk(dest):
        for d in dirs:
            folders.add(os.path.relpath(os.path.join(root, d), dest).replace(os.sep, "/"))
        for name in names:
            full = os.path.join(root, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, dest).replace(os.sep, "/")] = f.read()
    return files, folders


def main():
    args = sys.argv[1:]
    wine = None
    if args and args[0] == "--wine":
        wine = args[1]
        args = args[2:]
    program = os.path.abspath(args[0])
    runs = int(os.environ.get("VELKOR_SOAK", "12" if wine else "60"))
    work = tempfile.mkdtemp(prefix="velkor-shared-")
    failures = 0
    try:
        for number, (label, archive) in enumerate(archives(work)):
            setup = os.path.join(work, "setup%d%s" % (number, ".exe" if wine else ".run"))
            with open(setup, "wb") as out:
                for part in (program, archive):
                    with open(part, "rb") as f:
                        shutil.copyfileobj(f, out)
            os.chmod(setup, 0o755)
            want = expected_tree(archive)
            bad = []
            for run in range(runs):
                dest = os.path.join(work, "out%d-%d" % (number, run))
                target = "Z:" + dest.replace("/", "\\") if wine else dest
                log = dest + ".log"
                logArg = "Z:" + log.replace("/", "\\") if wine else log
                command = ([wine] if wine else []) + [setup, "-s", "-y", "-d" + target,
                                                      "-log" + logArg]
                done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, timeout=300)
                got = found_tree(dest)
                if done.returncode != 0 or got != want:
                    missing = sorted(set(want[0]) - set(got[0]))[:3]
                    wrong = sorted(n for n in want[0] if n in got[0] and got[0][n] != want[0][n])
                    bad.append("run %d: exit %d, %d of %d files missing %s, %d wrong%s" % (
                        run + 1, done.returncode, len(set(want[0]) - set(got[0])),
                        len(want[0]), missing, len(wrong),
                        "; folders differ" if got[1] != want[1] else ""))
                    # What the run said about it: its error lines and its end.
                    try:
                        with open(log, encoding="utf-8", errors="replace") as f:
                            said = [l.strip() for l in f if '"error"' in l or '"end"' in l
                                    or '"failed"' in l]
                        bad[-1] += " (log: %s)" % " | ".join(said[-4:])
                    except OSError:
                        bad[-1] += " (no log)"
                shutil.rmtree(dest, ignore_errors=True)
                if os.path.exists(log):
                    os.remove(log)
            if bad:
                failures += 1
                print("FAIL: %s: %d of %d runs failed: %s" % (label, len(bad), runs,
                                                              "; ".join(bad[:4])))
            else:
                print("ok: %s: %d runs, each the whole tree (%d files) and exit 0" % (
                    label, runs, len(want[0])))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
