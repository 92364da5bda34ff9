#!/usr/bin/env python3
"""extract_bench.py -- times full extraction of installers made with the Linux program against
Info-ZIP unzip, 7-Zip, bsdtar and `cp -r` of the extracted tree on the same archives, and reports
ratios and peak memory. The program runs twice per archive: with its default worker count (the
machine's processors, at most 8) and with -j1 (one thread). AES-256 installers that the builder
makes of the corpus and of 5,000 members of 1 KiB are timed against its unencrypted ones.

The corpus is gathered from what the machine has: many small text and binary files, files that
are already compressed, and one large file. Each archive kind is extracted several times into a
fresh folder by each program; the median wall time counts.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
PASSWORD = "bench-secret"


def gather_corpus(root, target_bytes):
    """Copies files found on the machine into root until target_bytes are there."""
    sources = [
        ("text", ["/usr/share/doc", "/usr/share/man", "/usr/include", "/usr/share/perl5"]),
        ("binary", ["/usr/lib/x86_64-linux-gnu", "/usr/bin"]),
        ("packed", ["/usr/share/doc", "/usr/share/icons", "/usr/share/pixmaps"]),
    ]
    share = {"text": 0.35, "binary": 0.35, "packed": 0.15}
    total = 0
    for kind, dirs in sources:
        budget = int(target_bytes * share[kind])
        got = 0
        for d in dirs:
            for dirpath, _, files in os.walk(d):
                for f in sorted(files):
                    src = os.path.join(dirpath, f)
                    if os.path.islink(src) or not os.path.isfile(src):
                        continue
                    packed = f.endswith((".gz", ".xz", ".png", ".bz2", ".zst", ".jpg"))
                    if (kind == "packed") != packed:
                        continue
                    try:
                        size = os.path.getsize(src)
                    except OSError:
                        continue
                    if size == 0 or size > 4 << 20:
                        continue
                    rel = os.path.join(kind, os.path.relpath(src, "/").replace(os.sep, "_"))
                    dst = os.path.join(root, rel)
                    os.makedirs(os.path.dirname(dst), exist_ok=True)
                    try:
                        shutil.copyfile(src, dst)
                    except OSError:
                        continue
                    got += size
                    if got >= budget:
                        break
                if got >= budget:
                    break
            if got >= budget:
                break
        total += got
    # One large file: a concatenation of binaries and text, about 15% of the corpus.
    large = os.path.join(root, "large.bin")
    want = max(target_bytes - total, target_bytes * 15 // 100)
    with open(large, "wb") as out:
        written = 0
        for dirpath, _, files in os.walk("/usr/lib/x86_64-linux-gnu"):
            for f in sorted(files):
                p = os.path.join(dirpath, f)
                if os.path.islink(p) or not os.path.isfile(p):
                    continue
                with open(p, "rb") as inp:
                    data = inp.read(want - written)
                out.write(data)
                written += len(data)
                if written >= want:
                    break
            if written >= want:
                break
    total += os.path.getsize(large)
    return total


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_archives(corpus, work):
    archives = {}
    def zip_with(name, *opts):
        path = os.path.join(work, name + ".zip")
        # zip adds to an archive that is there: a work folder used before starts afresh.
        if os.path.exists(path):
            os.remove(path)
        run(["zip", "-q", "-r", *opts, path, "."], cwd=corpus)
        archives[name] = path
    zip_with("deflate-6", "-6")
    zip_with("deflate-9", "-9")
    zip_with("stored", "-0")
    zip_with("zipcrypto", "-6", "-P", PASSWORD)
    zip_with("zip64", "-6", "-fz")
    path = os.path.join(work, "deflate64.zip")
    if os.path.exists(path):
        os.remove(path)
    run(["7z", "a", "-tzip", "-mm=Deflate64", "-mx=5", "-bd", path, "."], cwd=corpus)
    archives["deflate64"] = path
    # AES-256 as 7-Zip writes it (unzip reads no AES members).
    path = os.path.join(work, "aes256.zip")
    if os.path.exists(path):
        os.remove(path)
    run(["7z", "a", "-tzip", "-mem=AES256", "-p" + PASSWORD, "-mx=5", "-bd", path, "."],
        cwd=corpus)
    archives["aes256"] = path
    # A split archive: volumes split.z01... beside the installer, which holds the last part.
    split_dir = os.path.join(work, "split")
    shutil.rmtree(split_dir, ignore_errors=True)
    os.makedirs(split_dir)
    run(["zip", "-q", "-r", "-6", "-s", "32m", os.path.join(split_dir, "split.zip"), "."],
        cwd=corpus)
    archives["split"] = os.path.join(split_dir, "split.zip")
    return archives


def make_installer(program, archive, work, suffix=".run"):
    inst = archive[:-4] + suffix
    with open(inst, "wb") as out:
        for part in (program, archive):
            with open(part, "rb") as inp:
                shutil.copyfileobj(inp, out)
    os.chmod(inst, 0o755)
    return inst


def commands(kind, archive, installer, dest, corpus):
    pw = kind in ("zipcrypto", "aes256")
    ours = [installer, "-s", "-d" + dest] + (["-p" + PASSWORD] if pw else [])
    peers = {
        "unzip": ["unzip", "-q", "-o"] + (["-P", PASSWORD] if pw else []) + [archive, "-d", dest],
        "7z": ["7z", "x", "-y", "-bd", "-o" + dest] + (["-p" + PASSWORD] if pw else []) + [archive],
        "bsdtar": ["bsdtar", "-x", "-f", archive, "-C", dest]
        + (["--passphrase", PASSWORD] if pw else []),
    }
    if kind == "aes256":
        peers.pop("unzip")
    if kind == "deflate64":
        # Info-ZIP unzip and bsdtar as packaged here cannot read Deflate64.
        peers.pop("unzip")
        peers.pop("bsdtar")
    if kind == "split":
        # Only 7-Zip reads the volumes as they lie; the others need them joined first.
        peers.pop("unzip")
        peers.pop("bsdtar")
    # The copy itself: the extracted tree copied by cp -r, the mark that only parallel work
    # reaches.
    copy = ["cp", "-r", corpus, os.path.join(dest, "copy")]
    return ours, peers, copy


def time_once(cmd, dest):
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    subprocess.run(["sync"])
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        return None, proc.stderr.decode(errors="replace")[:200]
    return elapsed, None


def time_over(cmd, dest):
    """A run into a destination that already holds what it installs (the run before left it)."""
    subprocess.run(["sync"])
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    return elapsed if proc.returncode == 0 else None


def medians_in_turns(rounds, commands, timer):
    """Each named command once a round, one after another, so that a machine whose speed
    drifts weighs on all of them alike; the median of each, or None when one never ran."""
    times = {name: [] for name, _ in commands}
    for _ in range(rounds):
        for name, cmd in commands:
            t = timer(cmd)
            if t is not None:
                times[name].append(t)
    if not all(times.values()):
        return None
    return {name: statistics.median(got) for name, got in times.items()}


def parallel_copy(corpus, dest):
    """The machine's own limit for writing the tree: 8 cp processes side by side, 500 files each,
    into the fresh destination."""
    return ["sh", "-c", "cd \"$1\" && find . -type f -print0 | "
            "xargs -0 -P8 -n500 cp --parents -t \"$2\"", "sh", corpus, dest]


def peak_memory_kib(cmd, dest):
    """The program's peak resident memory. A child forked from Python counts Python's own pages
    until it execs (the kernel keeps the larger mark), some 14 MB: GNU time, itself small, is
    the parent where the machine has it."""
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    if os.path.exists("/usr/bin/time"):
        out = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
        lines = out.stderr.strip().splitlines()
        return int(lines[-1]) if lines and lines[-1].isdigit() else 0
    # ru_maxrss of children is the largest of all children so far: run in a fresh child python.
    code = ("import resource,subprocess,sys;subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,"
            "stderr=subprocess.DEVNULL);print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code] + cmd, capture_output=True, text=True)
    return int(out.stdout.strip() or 0)


def builder_pair(builder, source, out_stem):
    """The builder's installers of source, unencrypted and AES-256 (the same compressed data)."""
    made = {}
    for label, extra in (("plain", []), ("aes256", ["--encrypt", "aes256",
                                                     "--password-env", "VELKOR_BENCH_PASSWORD"])):
        path = f"{out_stem}-{label}.run"
        env = dict(os.environ, VELKOR_BENCH_PASSWORD=PASSWORD)
        subprocess.run([builder, "--linux", "--quiet", *extra, source, "-o", path], check=True,
                       env=env, stdout=subprocess.DEVNULL)
        made[label] = path
    return made


def aes_against_plain(args, work, corpus, dest):
    """What AES-256 costs a whole run: the builder's two installers of the corpus, default
    workers and -j1, and of 5,000 members of 1 KiB, one run of each in turn."""
    builder = os.path.join(os.path.dirname(args.program), "velkor-build")
    if not os.path.exists(builder):
        print("aes256 / unencrypted: no velkor-build beside the program")
        return
    pair = builder_pair(builder, corpus, os.path.join(work, "corpus-built"))
    small = os.path.join(work, "small5000")
    if not os.path.isdir(small):
        os.makedirs(small)
        for i in range(5000):
            with open(os.path.join(small, f"m{i:04d}.bin"), "wb") as f:
                f.write(bytes((i * 7 + k * 13) & 0xFF for k in range(1024)))
    small_pair = builder_pair(builder, small, os.path.join(work, "small-built"))
    for label, installers, extra in (("corpus, default", pair, []),
                                     ("corpus, -j1", pair, ["-j1"]),
                                     ("5,000 members of 1 KiB, default", small_pair, [])):
        got = medians_in_turns(args.runs, [
            (k, [installers[k], "-s", "-p" + PASSWORD, "-d" + dest] + extra)
            for k in ("plain", "aes256")], lambda cmd: time_once(cmd, dest)[0])
        if got:
            print(f"aes256 / unencrypted ({label}): {got['aes256']:.3f} s / "
                  f"{got['plain']:.3f} s = {got['aes256'] / got['plain']:.2f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(TOP, "build", "linux", "velkor-sfx"))
    ap.add_argument("--size-mb", type=int, default=160)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default=None)
    ap.add_argument("--baseline", default=None,
                    help="an earlier build of the program, timed as 'before' (not on split)")
    args = ap.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="velkor-bench-")
    corpus = os.path.join(work, "corpus")
    if not os.path.isdir(corpus):
        os.makedirs(corpus)
        size = gather_corpus(corpus, args.size_mb << 20)
    else:
        size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(corpus) for f in fs)
    nfiles = sum(len(fs) for _, _, fs in os.walk(corpus))
    print(f"corpus: {size / 1e6:.1f} MB in {nfiles} files ({work})")
    archives = make_archives(corpus, work)
    dest = os.path.join(work, "out")

    print(f"{'archive':<11} {'program':<8} {'median s':>9} {'ours/peer':>10}")
    ours_times = {}
    summary = []
    for kind, archive in archives.items():
        installer = make_installer(args.program, archive, work)
        ours, peers, copy = commands(kind, archive, installer, dest, corpus)
        results = {}
        runs = [("ours", ours), ("ours-j1", ours + ["-j1"])] + list(peers.items())
        if args.baseline and kind != "split":
            before = make_installer(args.baseline, archive, work, ".before.run")
            runs.append(("before", [before] + ours[1:]))
            runs.append(("before-j1", [before] + ours[1:] + ["-j1"]))
        # One run of each program in turn, so that a machine whose speed drifts weighs on all
        # of them alike.
        times = {name: [] for name, _ in runs + [("cp -r", copy)]}
        for _ in range(args.runs):
            for name, cmd in runs + [("cp -r", copy)]:
                if times[name] is None:
                    continue
                t, err = time_once(cmd, dest)
                if t is None:
                    times[name] = None
                    print(f"{kind:<11} {name:<8} failed: {err}")
                    continue
                times[name].append(t)
        for name, got in times.items():
            if got:
                results[name] = statistics.median(got)
        mine = results.get("ours")
        for name, t in results.items():
            ratio = ("" if name.startswith(("ours", "before")) or mine is None
                     else f"{mine / t:10.2f}")
            print(f"{kind:<11} {name:<8} {t:9.3f} {ratio}")
        peer_times = [t for n, t in results.items()
                      if not n.startswith(("ours", "before")) and n != "cp -r"]
        for label in ("ours", "ours-j1"):
            then = results.get("before" + label[4:])
            if then and results.get(label):
                summary.append(f"{kind:<11} {label:<8} / the earlier build: "
                               f"{results[label] / then:.2f}")
        for label in ("ours", "ours-j1"):
            t = results.get(label)
            if t is None:
                continue
            fastest = f"{t / min(peer_times):.2f}" if peer_times else "-"
            cp = f"{t / results['cp -r']:.2f}" if results.get("cp -r") else "-"
            cmd = ours if label == "ours" else ours + ["-j1"]
            kib = peak_memory_kib(cmd, dest)
            summary.append(f"{kind:<11} {label:<8} {t:7.3f} s  /fastest peer {fastest:>5}  "
                           f"/cp -r {cp:>5}  peak {kib} KiB")
        peaks = [f"{name} {peak_memory_kib(cmd, dest)} KiB" for name, cmd in peers.items()]
        if peaks:
            summary.append(f"{kind:<11} peers' peak memory: " + ", ".join(peaks))
        ours_times[kind] = mine
    print("\nsummary (default = the machine's processors, at most 8 workers):")
    for line in summary:
        print(line)
    if ours_times.get("zipcrypto") and ours_times.get("deflate-6"):
        # The same files at the same level, once encrypted: what the cipher costs a whole run.
        print(f"ours: encrypted / unencrypted extraction time "
              f"{ours_times['zipcrypto'] / ours_times['deflate-6']:.2f}")
        # The two blocks above ran minutes apart, on a machine whose speed drifts: the same two
        # installers again, one run of each in turn.
        got = medians_in_turns(2 * args.runs, [
            (k, commands(k, archives[k], archives[k][:-4] + ".run", dest, corpus)[0])
            for k in ("deflate-6", "zipcrypto")], lambda cmd: time_once(cmd, dest)[0])
        if got:
            plain, crypt = got["deflate-6"], got["zipcrypto"]
            print(f"ours: encrypted / unencrypted, {2 * args.runs} runs of each in turn: "
                  f"{crypt:.3f} s / {plain:.3f} s = {crypt / plain:.2f}")
    aes_against_plain(args, work, corpus, dest)
    big = archives["deflate-6"]
    inst = big[:-4] + ".run"
    # Against the machine's limit: the default run and 8 copying processes, in turns.
    got = medians_in_turns(args.runs, [("ours", [inst, "-s", "-d" + dest]),
                                       ("copy", parallel_copy(corpus, dest))],
                           lambda cmd: time_once(cmd, dest)[0])
    if got:
        mine, limit = got["ours"], got["copy"]
        print(f"deflate-6 default against 8 cp processes (500 files each) into a fresh folder: "
              f"{mine:.3f} s / {limit:.3f} s = {mine / limit:.2f}")
    # A reinstall over the installed tree, every file replaced (Overwrite=1): default and -j1.
    again = os.path.join(work, "reinstall.zip")
    shutil.copyfile(big, again)
    subprocess.run(["zip", "-q", "-z", again], input=b"Overwrite=1\n", check=True)
    again_inst = make_installer(args.program, again, work)
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    subprocess.run([again_inst, "-s", "-d" + dest], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    got = medians_in_turns(args.runs, [("default", [again_inst, "-s", "-d" + dest]),
                                       ("-j1", [again_inst, "-s", "-j1", "-d" + dest])],
                           lambda cmd: time_over(cmd, dest))
    if got:
        workers, one = got["default"], got["-j1"]
        print(f"reinstall over {nfiles} files (Overwrite=1): default {workers:.3f} s, "
              f"-j1 {one:.3f} s, default / -j1 {workers / one:.2f}")
    # Verify (-v) tests the whole archive before installing: it reads and decodes it twice.
    timed = {}
    for label, extra in (("plain", []), ("-v", ["-v"])):
        times = [time_once([inst, "-s", "-d" + dest] + extra, dest)[0] for _ in range(args.runs)]
        if None not in times:
            timed[label] = statistics.median(times)
    if len(timed) == 2:
        print(f"verify first (deflate-6): {timed['-v']:.3f} s against {timed['plain']:.3f} s, "
              f"ratio {timed['-v'] / timed['plain']:.2f}")
    kib = peak_memory_kib([inst, "-s", "-d" + dest], dest)
    small_dir = os.path.join(work, "small")
    os.makedirs(small_dir, exist_ok=True)
    with open(os.path.join(small_dir, "a.txt"), "w") as f:
        f.write("small archive\n" * 100)
    small_zip = os.path.join(work, "small.zip")
    run(["zip", "-q", "-r", small_zip, "."], cwd=small_dir)
    small_inst = make_installer(args.program, small_zip, work)
    kib_small = peak_memory_kib([small_inst, "-s", "-d" + dest], dest)
    print(f"peak memory of an extraction: {kib} KiB for {size / 1e6:.0f} MB of data, "
          f"{kib_small} KiB for a 1.4 kB archive")
    one_file_installer(args.program, work, dest, 8 * args.runs)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


def one_file_installer(program, work, dest, rounds):
    """A whole run of an installer of one 1,000-byte file against 7-Zip's self-extracting
    archive of the same file (its console module), and against -j1 where that module is
    missing; each run into a fresh folder, in turns."""
    folder = os.path.join(work, "one")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "one.bin"), "wb") as f:
        f.write(bytes((i * 7 + 3) % 251 for i in range(1000)))
    one_zip = os.path.join(work, "one.zip")
    if os.path.exists(one_zip):
        os.remove(one_zip)
    run(["zip", "-q", "-r", one_zip, "."], cwd=folder)
    inst = make_installer(program, one_zip, work)
    ours = [inst, "-s", "-d" + dest]
    sfx = os.path.join(work, "one-7z.run")
    if os.path.exists(sfx):
        os.remove(sfx)
    made = subprocess.run(["7z", "a", "-sfx", "-bd", sfx, "one.bin"], cwd=folder,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    if made:
        os.chmod(sfx, 0o755)
        peer, label = [sfx, "-y", "-o" + dest], "7-Zip's self-extracting archive"
    else:
        peer, label = ours + ["-j1"], "-j1 (no 7-Zip SFX module here)"
    got = medians_in_turns(rounds, [("ours", ours), ("peer", peer)],
                           lambda cmd: time_once(cmd, dest)[0])
    if got:
        print(f"one-file installer (1,000 bytes), whole run against {label}: "
              f"{got['ours'] * 1e3:.2f} ms / {got['peer'] * 1e3:.2f} ms = "
              f"{got['ours'] / got['peer']:.2f}")


if __name__ == "__main__":
    main()
