#!/usr/bin/env python3
"""size_bench.py -- the installers' sizes against NSIS, makeself and 7-Zip's self-extracting
form, in one run, on two payloads made here from files of this machine: an application tree of
about 100 MB (libraries, headers, documents and icons from /usr) and 3,000 small text files of
1 to 8 KB. It prints each installer's size and its ratio to NSIS's solid LZMA and zlib
installers and to makeself's xz one, the build times against makensis, the overhead of each
tool (an installer of one 1,000-byte file, and the Linux program's own size), and the LZMA
extraction speed per core against `xz -d` of the same data and 7-Zip's extraction of the same
archive, with the default workers on the whole tree.

    python3 bench/size_bench.py [--tree-mb 100] [--runs 3] [--keep DIR] [--no-build]

A peer that is missing is named and left out (apt-get install -y nsis makeself p7zip-full
xz-utils). The Windows sizes need the win64 build's module (build/win64/velkor-sfx.exe).
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(TOP, "build", "linux")
VELKOR_BUILD = os.path.join(BUILD, "velkor-build")
SMALL_PROGRAM = os.path.join(BUILD, "small", "velkor-sfx")
DEBUG_PROGRAM = os.path.join(BUILD, "velkor-sfx")
WINDOWS_MODULE = os.path.join(TOP, "build", "win64", "velkor-sfx.exe")
SFX_MODULE = "/usr/lib/p7zip/7zCon.sfx"
WINDOWS_BAD = set('<>:"|?*\\')
DEVICES = {"CON", "PRN", "AUX", "NUL"} | {p + str(i) for p in ("COM", "LPT") for i in range(1, 10)}


def mb(n):
    return "%.2f MB" % (n / 1e6)


def run(cmd, cwd=None, quiet=True):
    """Runs a command; its time in seconds."""
    start = time.monotonic()
    subprocess.run(cmd, cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL if quiet else None,
                   stderr=subprocess.DEVNULL if quiet else None)
    return time.monotonic() - start


def regular_files(root, keep):
    """The regular files below root that keep accepts, sorted by path (links left out)."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not os.path.islink(path) and os.path.isfile(path) and keep(path):
                found.append(path)
    return found


def windows_name_ok(relative):
    for step in relative.split("/"):
        if not step or step[-1] in ". " or WINDOWS_BAD & set(step) or any(ord(c) < 32 for c in step):
            return False
        if step.split(".")[0].upper() in DEVICES:
            return False
    return True


def sample(paths, count):
    """count of the paths spread evenly over them, so that every package has its share."""
    if len(paths) <= count:
        return paths
    step = len(paths) / count
    return [paths[int(i * step)] for i in range(count)]


def make_tree(dest, target_bytes):
    """Headers, documents and icons spread over their folders (none above 32 KB), then
    libraries until the tree holds target_bytes. Names only case tells apart, and names Windows
    refuses, are left out."""
    def small(p):
        return os.path.getsize(p) <= (32 << 10)
    parts = [
        ("include", "/usr/include", lambda p: p.endswith(".h") and small(p), 5200),
        ("doc", "/usr/share/doc", small, 3300),
        ("icons", "/usr/share/icons", lambda p: p.endswith((".png", ".svg")) and small(p), 1500),
        ("lib", "/usr/lib/x86_64-linux-gnu", lambda p: ".so" in os.path.basename(p)
         and (64 << 10) <= os.path.getsize(p) <= (2 << 20), None),
    ]
    taken, total, folded = {}, 0, set()
    for name, root, keep, count in parts:
        candidates = regular_files(root, lambda p: os.access(p, os.R_OK) and keep(p))
        n = 0
        for path in candidates if count is None else sample(candidates, count):
            if count is None and total >= target_bytes:
                break
            relative = name + "/" + os.path.relpath(path, root)
            if relative.lower() in folded or not windows_name_ok(relative):
                continue
            folded.add(relative.lower())
            out = os.path.join(dest, relative)
            os.makedirs(os.path.dirname(out), exist_ok=True)
            shutil.copyfile(path, out)
            total += os.path.getsize(out)
            n += 1
        taken[name] = n
    return total, taken


def make_small_files(dest, count=3000):
    """count text files of 1 to 8 KB cut from the machine's headers, in folders of 100."""
    text = bytearray()
    for path in regular_files("/usr/include", lambda p: p.endswith(".h")):
        text += open(path, "rb").read()
        if len(text) > count * 8192:
            break
    r = random.Random(1)
    at, total = 0, 0
    for i in range(count):
        size = r.randint(1024, 8192)
        if at + size > len(text):
            at = 0
        folder = os.path.join(dest, "part%02d" % (i // 100))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "file%04d.txt" % i), "wb") as f:
            f.write(text[at:at + size])
        at += size
        total += size
    return total


def tree_bytes(root):
    return sum(os.path.getsize(p) for p in regular_files(root, lambda p: True))


class Peers:
    def __init__(self):
        self.makensis = shutil.which("makensis")
        self.makeself = shutil.which("makeself") or shutil.which("makeself.sh")
        self.sevenzip = shutil.which("7z")
        self.xz = shutil.which("xz")
        self.sfx = os.path.exists(SFX_MODULE) and self.sevenzip
        self.windows = os.path.exists(WINDOWS_MODULE)
        missing = []
        if not self.makensis:
            missing.append("makensis (apt-get install -y nsis)")
        if not self.makeself:
            missing.append("makeself (apt-get install -y makeself)")
        if not self.sevenzip:
            missing.append("7z (apt-get install -y p7zip-full)")
        elif not self.sfx:
            missing.append("7-Zip's console module " + SFX_MODULE)
        if not self.xz:
            missing.append("xz (apt-get install -y xz-utils)")
        if not self.windows:
            missing.append("the Windows module (cmake --preset win64 && cmake --build --preset win64)")
        for m in missing:
            print("missing, left out: " + m)


def nsis_script(path, source, output, compressor):
    with open(path, "w") as f:
        f.write('Unicode true\nSetCompressor %s\nName "bench"\nOutFile "%s"\n'
                'InstallDir "$TEMP\\bench"\nRequestExecutionLevel user\nSilentInstall silent\n'
                'Section\n  SetOutPath "$INSTDIR"\n  File /r "%s/*"\nSectionEnd\n'
                % (compressor, output, source))


def build_all(peers, source, work, tag):
    """Every installer of source: {label: (bytes, build seconds)}."""
    results = {}
    velkor = [("deflate", []), ("level 12", ["--level", "12"]), ("LZMA", ["--method", "lzma"]),
              ("LZMA level 12", ["--method", "lzma", "--level", "12"])]
    targets = [("Linux", ["--linux"], ".run")]
    if peers.windows:
        targets.insert(0, ("Windows", ["--module", WINDOWS_MODULE], ".exe"))
    for system, switch, suffix in targets:
        for label, args in velkor:
            out = os.path.join(work, "%s-velkor-%s-%s%s" % (tag, system, label.replace(" ", ""), suffix))
            t = run([VELKOR_BUILD, "--quiet"] + switch + args + [source, "-o", out])
            results["velkor-build %s, %s" % (label, system)] = (os.path.getsize(out), t, out)
    if peers.makensis:
        for label, compressor in (("NSIS zlib", "zlib"), ("NSIS LZMA solid", "/SOLID lzma")):
            out = os.path.join(work, "%s-%s.exe" % (tag, compressor.replace("/", "").replace(" ", "")))
            script = out + ".nsi"
            nsis_script(script, source, out, compressor)
            t = run([peers.makensis, "-V1", script])
            results[label] = (os.path.getsize(out), t, out)
    if peers.makeself:
        for label, switch in (("makeself gzip", "--gzip"), ("makeself xz", "--xz")):
            out = os.path.join(work, "%s-makeself-%s.run" % (tag, switch[2:]))
            t = run([peers.makeself, "--nox11", "--quiet", switch, source, out, "bench", "true"])
            results[label] = (os.path.getsize(out), t, out)
    if peers.sevenzip:
        if peers.sfx:
            out = os.path.join(work, "%s-7z.sfx" % tag)
            t = run([peers.sevenzip, "a", "-bd", "-sfx" + SFX_MODULE, out, "."], cwd=source)
            results["7-Zip SFX"] = (os.path.getsize(out), t, out)
        for label, args in (("7-Zip LZMA2 solid (.7z)", []), ("7-Zip LZMA2 per file (.7z)", ["-ms=off"])):
            out = os.path.join(work, "%s-7z%s.7z" % (tag, "".join(args)))
            t = run([peers.sevenzip, "a", "-bd"] + args + [out, "."], cwd=source)
            results[label] = (os.path.getsize(out), t, out)
    return results


def print_sizes(title, plain, results):
    print("\n%s: %s in files" % (title, mb(plain)))
    refs = [r for r in ("NSIS LZMA solid", "NSIS zlib", "makeself xz") if r in results]
    print("%-34s %12s %9s %8s" % ("installer", "size", "built in", "") +
          "".join("  / %-15s" % r for r in refs))
    for label, (size, seconds, _) in results.items():
        print("%-34s %12s %8.2fs %8s" % (label, mb(size), seconds, "") +
              "".join("  %-19.3f" % (size / results[r][0]) for r in refs))


def print_build_times(title, results):
    if "NSIS LZMA solid" not in results:
        return
    print("\n%s: build time, velkor-build against makensis" % title)
    system = "Windows" if "velkor-build deflate, Windows" in results else "Linux"
    for ours, theirs in (("deflate", "NSIS zlib"), ("LZMA", "NSIS LZMA solid")):
        a = results["velkor-build %s, %s" % (ours, system)][1]
        b = results[theirs][1]
        print("  velkor-build %-8s %7.2f s   %-16s %7.2f s   ratio %.3f" % (ours, a, theirs, b, a / b))


def overhead(peers, work):
    """Installers of one 1,000-byte file, and the Linux program's own size."""
    one = os.path.join(work, "one")
    os.makedirs(one)
    with open(os.path.join(one, "file.bin"), "wb") as f:
        f.write(random.Random(2).randbytes(1000))
    results = build_all(peers, one, work, "one")
    print("\nan installer of one 1,000-byte file (random bytes, so stored by every tool):")
    for label, (size, _, _) in results.items():
        if ".7z)" in label or "level 12" in label:
            continue
        print("  %-34s %10d bytes" % (label, size))
    print("  the Linux program velkor-build puts in front: %d bytes (its debug build %d bytes)"
          % (os.path.getsize(SMALL_PROGRAM), os.path.getsize(DEBUG_PROGRAM)))
    if peers.sfx:
        print("  7-Zip's console module alone: %d bytes" % os.path.getsize(SFX_MODULE))


def median_in_turn(commands, runs, before=None):
    """Each command once per round, in turn; the median time of each."""
    times = [[] for _ in commands]
    for _ in range(runs):
        for i, cmd in enumerate(commands):
            if before:
                before()
            times[i].append(run(cmd))
    return [statistics.median(t) for t in times]


def extraction(peers, source, plain, results, work, runs):
    lzma = results.get("velkor-build LZMA, Linux")
    if lzma is None:
        return
    out = os.path.join(work, "extracted")

    def clear():
        shutil.rmtree(out, ignore_errors=True)

    commands = [[lzma[2], "-s", "-d" + out, "-j1"], [lzma[2], "-s", "-d" + out]]
    labels = ["velkor LZMA installer, -j1", "velkor LZMA installer, default workers"]
    if peers.xz:
        tarxz = os.path.join(work, "tree.tar.xz")
        subprocess.run("tar -cf - -C '%s' . | xz -6 -T1 -c >'%s'" % (source, tarxz), shell=True,
                       check=True)
        commands.append(["sh", "-c", "xz -d -T1 -c '%s' >/dev/null" % tarxz])
        labels.append("xz -d -T1 of the tree's tar (preset 6)")
    if peers.sevenzip:
        commands.append([peers.sevenzip, "x", "-bd", "-y", "-mmt=1", "-o" + out, lzma[2]])
        labels.append("7-Zip extracting the same installer")
    times = median_in_turn(commands, runs, clear)
    clear()
    print("\nLZMA extraction of the tree (%s, medians of %d taken in turn):" % (mb(plain), runs))
    for label, t in zip(labels, times):
        print("  %-44s %7.3f s  %7.1f MB/s  ratio to -j1 %.3f" % (label, t, plain / t / 1e6, t / times[0]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tree-mb", type=float, default=100)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--keep", help="a folder to keep the payloads and installers in")
    parser.add_argument("--no-build", action="store_true", help="take build/linux as it is")
    args = parser.parse_args()
    if not args.no_build:
        subprocess.run(["cmake", "--preset", "linux", "-S", TOP], check=True,
                       stdout=subprocess.DEVNULL, cwd=TOP)
        subprocess.run(["cmake", "--build", "--preset", "linux", "-j", "6", "--target",
                        "velkor-build", "velkor-sfx", "velkor-sfx-small"], check=True,
                       stdout=subprocess.DEVNULL, cwd=TOP)
    peers = Peers()
    work = args.keep or tempfile.mkdtemp(prefix="size-bench.")
    os.makedirs(work, exist_ok=True)
    try:
        tree = os.path.join(work, "tree")
        total, taken = make_tree(tree, int(args.tree_mb * 1e6))
        print("application tree: %s in %s" % (mb(total), ", ".join("%d %s" % (n, k) for k, n in taken.items())))
        small = os.path.join(work, "small")
        make_small_files(small)
        print("small files: %s in 3,000 files" % mb(tree_bytes(small)))
        tree_results = build_all(peers, tree, work, "tree")
        print_sizes("application tree", total, tree_results)
        small_results = build_all(peers, small, work, "small")
        print_sizes("3,000 small text files", tree_bytes(small), small_results)
        print_build_times("application tree", tree_results)
        print_build_times("small files", small_results)
        overhead(peers, work)
        extraction(peers, tree, total, tree_results, work, args.runs)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
