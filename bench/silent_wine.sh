#!/bin/sh
# silent_wine.sh [RUNS] -- a silent install of an empty archive (setup.exe -s) under Wine inside a
# private X server, against a trivial GUI program that starts and ends: both run in turns, RUNS
# times each (10 by default), and the medians of their wall times are printed with their ratio.
# A silent install that maps no window costs about what any program's start costs (goal: at
# most 1.2 times). The unattended run (-s -y) is timed too.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-10}
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j 8 --target velkor-sfx >/dev/null
out=build/win64/bench-silent
rm -rf "$out"
mkdir -p "$out"
x86_64-w64-mingw32-gcc -Os -mwindows -s bench/wine/trivial_gui.c -o "$out/trivial.exe"
python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').close()" "$out/empty.zip"
cat build/win64/velkor-sfx.exe "$out/empty.zip" >"$out/setup.exe"
export WINEPREFIX="$top/build/wineprefix-bench"
xvfb-run -a -s "-screen 0 1024x768x24" python3 - "$runs" "$out" "$top/tools/wine-run" <<'PY'
import os, statistics, subprocess, sys, time
runs, out, wine_run = int(sys.argv[1]), sys.argv[2], sys.argv[3]
dest = "Z:" + os.path.abspath(out + "/dest").replace("/", "\\")

def timed(args):
    start = time.perf_counter()
    subprocess.run([wine_run] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start

# The prefix and its services start inside this X server before anything is measured.
timed([out + "/trivial.exe"])
cases = {"setup.exe -s": ["-s"], "setup.exe -s -y": ["-s", "-y"]}
times = {name: [] for name in cases}
times["trivial GUI program"] = []
for _ in range(runs):
    for name, switches in cases.items():
        times[name].append(timed([out + "/setup.exe"] + switches + ["-d" + dest]))
    times["trivial GUI program"].append(timed([out + "/trivial.exe"]))
medians = {name: statistics.median(values) for name, values in times.items()}
for name, median in medians.items():
    print(f"{name:22s} median {median:.3f} s over {runs} runs")
for name in cases:
    print(f"ratio {name} / trivial GUI program: "
          f"{medians[name] / medians['trivial GUI program']:.2f}")
PY
