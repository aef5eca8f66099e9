#!/usr/bin/env python3
"""Times vokkrender against vokkdump's listing of the same generated map.

usage: render_bench.py BUILD_DIR [RUNS] [BASELINE_BUILD_DIR]

Generates a level of 1 000 000 tiles with BUILD_DIR's z2v-genlevel (walls on a
grid, items, areas and some 100 000 triggers of every kind, timed doors among
them, whose machinery the converter lays out in a long strip above the map),
converts it with BUILD_DIR's zarn2vokk into a temporary folder that also holds
its three texture images, and runs there, in turn and RUNS times each (default
5, after one warm-up round): vokkdump MAP >/dev/null, vokkrender --size 2048
to a PNG and to an SVG, vokkrender --size 8192 to a PNG, and vokkrender with
no option to a PNG (which must draw a picture: exit status 0 or 1). Prints
the median wall time and peak memory (maximum resident set) of each, and
each one's ratio to vokkdump, and the 8192 PNG's to the 2048 one, pair by
pair, as a median.

With BASELINE_BUILD_DIR (another Release tree, such as one of the branch
the change started from), each vokkrender command is also run with that
tree's vokkrender, alternating with this one's in every round on the same
map, and the medians of both and of the ratios, pair by pair, are printed:
the machine's noise falls on both alike.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

TILES = 1000000
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "images")


def make_map(build, folder):
    os.mkdir(os.path.join(folder, "img"))
    for name, image in (("a", "wall32x32"), ("b", "wall32x16"), ("c", "wall16x32")):
        shutil.copy(os.path.join(FIXTURES, image + ".png"), os.path.join(folder, "img", name + ".png"))
    with open(os.path.join(folder, "level.qmt"), "wb") as f:
        subprocess.run([os.path.join(build, "z2v-genlevel"), str(TILES), "1"], stdout=f, check=True)
    subprocess.run([os.path.join(build, "zarn2vokk"), "level.qmt", "bench.map"], cwd=folder,
                   stdout=subprocess.DEVNULL, check=True)
    return os.path.join(folder, "bench.map")


# GNU time reports the program's own peak memory; measured from here, a
# child would also count what this script held before the exec.
GNUTIME = shutil.which("time")


def run(argv, tmp):
    report = os.path.join(tmp, "time.txt")
    with open(os.devnull, "wb") as null:
        p = subprocess.run([GNUTIME, "-o", report, "-f", "%e %M"] + argv, stdout=null,
                           stderr=subprocess.PIPE, cwd=tmp)
    if p.returncode not in (0, 1):
        sys.exit("%s: exit status %d: %s" % (" ".join(argv), p.returncode,
                                             p.stderr.decode(errors="replace")))
    wall, kib = open(report).read().split()[-2:]
    return float(wall), float(kib) / 1024.0  # MiB


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if GNUTIME is None:
        sys.exit("render_bench.py: GNU time is missing: run scripts/setup-tests.sh")
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    baseline = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    render = os.path.join(build, "vokkrender")
    with tempfile.TemporaryDirectory() as tmp:
        m = make_map(build, tmp)
        cmds = {
            "vokkdump listing": [os.path.join(build, "vokkdump"), m],
            "PNG --size 2048": [render, "--size", "2048", m, "out.png"],
            "SVG --size 2048": [render, "--size", "2048", m, "out.svg"],
            "PNG --size 8192": [render, "--size", "8192", m, "big.png"],
            "PNG by default": [render, m, "default.png"],
        }
        old = {}
        if baseline:
            for k, argv in cmds.items():
                if argv[0] == render:
                    old[k] = [os.path.join(baseline, "vokkrender")] + argv[1:]
        got = {k: [] for k in cmds}
        before = {k: [] for k in old}
        for i in range(runs + 1):
            for k, argv in cmds.items():
                r = run(argv, tmp)
                if i > 0:
                    got[k].append(r)
                if k in old:
                    r = run(old[k], tmp)
                    if i > 0:
                        before[k].append(r)
        base = got["vokkdump listing"]
        print("map: %d bytes from %d tiles; %d runs each, in turn" % (os.path.getsize(m), TILES, runs))
        print("%-18s %10s %10s %12s %12s" % ("", "wall s", "peak MiB", "time ratio", "memory ratio"))
        for k, rs in got.items():
            tr = statistics.median(a[0] / b[0] for a, b in zip(rs, base))
            mr = statistics.median(a[1] / b[1] for a, b in zip(rs, base))
            print("%-18s %10.3f %10.1f %12.2f %12.2f" % (
                k, statistics.median(r[0] for r in rs), statistics.median(r[1] for r in rs), tr, mr))
        print("PNG --size 8192 / --size 2048: %.2f" % statistics.median(
            a[0] / b[0] for a, b in zip(got["PNG --size 8192"], got["PNG --size 2048"])))
        if before:
            print("against %s (alternating, pair by pair):" % baseline)
            print("%-18s %10s %10s %10s %10s %12s" % ("", "before s", "now s", "before MiB",
                                                     "now MiB", "speed-up"))
            for k, rs in before.items():
                now = got[k]
                print("%-18s %10.3f %10.3f %10.1f %10.1f %12.2f" % (
                    k, statistics.median(r[0] for r in rs), statistics.median(r[0] for r in now),
                    statistics.median(r[1] for r in rs), statistics.median(r[1] for r in now),
                    statistics.median(b[0] / a[0] for a, b in zip(now, rs))))


if __name__ == "__main__":
    main()
