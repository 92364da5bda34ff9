#!/bin/sh
# files_wine.sh [RUNS] [--corpus] -- the Windows module's cost per member under Wine: a silent
# unattended install (setup.exe -s -y) of 6,000 and of 3,000 small files, against a bare program
# (bench/wine/bare_files.c) that creates, writes, sets the time of and closes the same files and
# nothing else. Both run in turns inside a private X server, RUNS times each (5 by default),
# into a fresh folder on tmpfs, with the Wine prefix warm; the medians of their wall times are
# printed. The cost per member is the slope between the two sizes, which leaves out each
# program's start; its ratio is the figure that counts (goal: at most 1.3). Under Wine a
# windowed program starts a second or more slower when none ran in the last second or two, so
# an installer of one file runs (untimed) before each timed run. With --corpus a 206 MB corpus
# gathered from the machine is timed too, beyond each program's start as the two sizes place
# it. The module runs with its default workers and with -j1, in turns, and the two costs per
# member are compared; VELKOR_SWITCHES (e.g. "-j2") runs it with those switches alone.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=5
corpus=0
for arg in "$@"; do
    case $arg in
        --corpus) corpus=1 ;;
        *) runs=$arg ;;
    esac
done
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j 8 --target velkor-sfx >/dev/null
out=build/win64/bench-files
rm -rf "$out"
mkdir -p "$out"
x86_64-w64-mingw32-gcc -O2 -mwindows -s bench/wine/bare_files.c -o "$out/bare_files.exe"
export WINEPREFIX="$top/build/wineprefix-bench"
# The destination is on tmpfs, so that the disk's own speed does not count.
dest=/dev/shm/velkor-bench-files.$$
trap 'rm -rf "$dest"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24" python3 - "$runs" "$corpus" "$out" "$dest" \
    "$top/tools/wine-run" "${VELKOR_SWITCHES:-}" <<'PY'
import os, shutil, statistics, subprocess, sys, time
sys.path.insert(0, "bench")
from extract_bench import gather_corpus

runs, corpus, out, dest, wine_run = int(sys.argv[1]), sys.argv[2] == "1", *sys.argv[3:6]
switches = sys.argv[6].split()
out = os.path.abspath(out)
module = "build/win64/velkor-sfx.exe"


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def small_tree(root, count):
    """count small files in folders of 200, as an application's tree of small files has."""
    os.makedirs(root)
    for i in range(count):
        folder = os.path.join(root, "d%02d" % (i // 200))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%04d.txt" % i), "w") as f:
            f.write("small file %d\n" % i)


def make_case(name, fill):
    """The installer and the bare program's list of one tree."""
    root = os.path.join(out, "src-" + name)
    fill(root)
    archive = os.path.join(out, name + ".zip")
    subprocess.run(["zip", "-q", "-r", "-X", archive, "."], cwd=root, check=True)
    setup = os.path.join(out, "setup-%s.exe" % name)
    with open(setup, "wb") as f:
        for part in (module, archive):
            with open(part, "rb") as p:
                shutil.copyfileobj(p, f)
    listing = os.path.join(out, "list-%s.txt" % name)
    # Names that differ only in case are one file on Windows.
    distinct = set()
    with open(listing, "w") as f:
        for dirpath, dirs, names in os.walk(root):
            dirs.sort()
            rel = os.path.relpath(dirpath, root)
            if rel != ".":
                f.write("d %s\n" % rel.replace("/", "\\"))
            for n in sorted(names):
                size = os.path.getsize(os.path.join(dirpath, n))
                f.write("f %d %s\n" % (size, os.path.join(rel, n).replace("/", "\\")))
                distinct.add(os.path.join(rel, n).lower())
    return setup, listing, len(distinct)


def timed(args, cwd=None):
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    start = time.perf_counter()
    code = subprocess.run([wine_run] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - start
    if code != 0:
        print("warning: %s ended with %d" % (os.path.basename(args[0]), code))
    return elapsed


def count_files():
    return sum(len(names) for _, _, names in os.walk(dest))


cases = {"1": make_case("1", lambda root: small_tree(root, 1))}
for n in (3000, 6000):
    cases[str(n)] = make_case(str(n), lambda root, n=n: small_tree(root, n))


def corpus_tree(root):
    os.makedirs(root)
    gather_corpus(root, 206 << 20)


if corpus:
    cases["corpus"] = make_case("corpus", corpus_tree)
# With no switches given, the module runs in turns with its default workers and with -j1.
variants = {"module": switches} if switches else {"default": [], "-j1": ["-j1"]}
label = "; ".join("setup.exe -s -y" + "".join(" " + s for s in v) for v in variants.values())
print("module: %s; bare program: bare_files.exe; destination on tmpfs (%s)" % (label, dest))

def warm_up():
    timed([cases["1"][0], "-s", "-y", "-d" + winpath(dest)])


def module_run(case, extra):
    warm_up()
    return timed([cases[case][0], "-s", "-y", "-d" + winpath(dest)] + extra)


def bare_run(case):
    warm_up()
    return timed([os.path.join(out, "bare_files.exe"), cases[case][1]], cwd=dest)

# The prefix and its services start inside this X server before anything is measured; each
# program's output is checked once.
bare_run("3000")
for case, (_, _, files) in cases.items():
    module_run(case, next(iter(variants.values())))
    if count_files() != files:
        print("warning: the module left %d files of %d (%s)" % (count_files(), files, case))
measured = [case for case in cases if case != "1"]
times = {(who, case): [] for who in list(variants) + ["bare"] for case in measured}
for _ in range(runs):
    for case in measured:
        for who, extra in variants.items():
            times[(who, case)].append(module_run(case, extra))
        times[("bare", case)].append(bare_run(case))
median = {key: statistics.median(values) for key, values in times.items()}
for case in measured:
    files = cases[case][2]
    shown = ", ".join("%s %7.3f s" % (who, median[(who, case)]) for who in variants)
    print("%6s files: %s, bare %7.3f s (medians of %d)"
          % (files, shown, median[("bare", case)], runs))

def per_member(who, low, high):
    return (median[(who, high)] - median[(who, low)]) / (cases[high][2] - cases[low][2])

b = per_member("bare", "3000", "6000")
cost = {}
for who in variants:
    cost[who] = per_member(who, "3000", "6000")
    print("per member, 3000 to 6000 files: %s %.3f ms, bare %.3f ms, ratio %.2f"
          % (who, cost[who] * 1000, b * 1000, cost[who] / b))
if "-j1" in cost:
    print("per member, -j1 / default workers: %.2f" % (cost["-j1"] / cost["default"]))


def start(who):
    """Where the line through the two sizes meets no files at all."""
    return 2 * median[(who, "3000")] - median[(who, "6000")]


print("start, as the two sizes place it: %s, bare %.2f s"
      % (", ".join("%s %.2f s" % (who, start(who)) for who in variants), start("bare")))
if corpus:
    b = median[("bare", "corpus")] - start("bare")
    for who in variants:
        m = median[(who, "corpus")] - start(who)
        print("corpus (%d files), beyond the start: %s %.2f s, bare %.2f s, ratio %.2f"
              % (cases["corpus"][2], who, m, b, m / b))
PY
