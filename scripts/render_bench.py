#!/usr/bin/env python3
"""Times vokkrender against vokkdump's listing of the same generated map.

usage: render_bench.py BUILD_DIR [RUNS]

Writes a map of 1 000 000 panels (a 1000 x 1000 grid of 16 x 16 walls, with
doors, water and backgrounds among them), 1000 items, 100 areas and 1000 door
triggers into a temporary folder, then runs, in turn and RUNS times each
(default 5, after one warm-up round): vokkdump MAP >/dev/null, vokkrender MAP
OUT.png and vokkrender MAP OUT.svg. Prints the median wall time and peak
memory (maximum resident set) of each, and each one's ratio to vokkdump,
pair by pair, as a median.
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

N = 1000  # panels per row and per column
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "hall")


def block(kind, content):
    return struct.pack("<Bii", kind, 0, len(content)) + content


def make_map(path):
    header = struct.pack("<32s32s256s64s64shh", b"Bench", b"", b"1M panels", b"", b"", 16000, 16000)
    textures = b"".join(struct.pack("<64sB", b":walls\\" + n, 0)
                        for n in (b"floor.png", b"brick.png", b"door.png", b"block.png"))
    panels = bytearray()
    for y in range(N):
        for x in range(N):
            k = (x * 7 + y * 13) % 20
            typ, tex = (1024, 2) if k == 0 else (8, 3) if k == 1 else (2, 3) if k == 2 else (1, k % 2)
            panels += struct.pack("<iihhhhBB", x * 16, y * 16, 16, 16, tex, typ, 0, 0)
    items = b"".join(struct.pack("<iiBB", (i * 977) % 16000, (i * 631) % 16000, 1 + i % 38, 0)
                     for i in range(1000))
    areas = b"".join(struct.pack("<iiBB", (i * 1601) % 16000, (i * 887) % 16000, 1 + i % 8, 0)
                     for i in range(100))
    triggers = bytearray()
    for i in range(1000):
        pid = (i * 1009) % (N * N)
        px, py = (pid % N) * 16, (pid // N) * 16
        head = struct.pack("<iihhBiBBB", px - 32, py, 16, 16, 1, -1, 3, 4, 0)
        data = struct.pack("<iBB", pid, 0, 0).ljust(128, b"\0")
        triggers += head + data
    with open(path, "wb") as f:
        f.write(b"MAP\x01" + block(7, header) + block(1, textures) + block(2, bytes(panels)) +
                block(3, items) + block(4, areas) + block(6, bytes(triggers)) + block(0, b""))


# GNU time reports the program's own peak memory; measured from here, a
# child would also count what this script held before the exec.
GNUTIME = shutil.which("time")


def run(argv, tmp):
    report = os.path.join(tmp, "time.txt")
    with open(os.devnull, "wb") as null:
        p = subprocess.run([GNUTIME, "-o", report, "-f", "%e %M"] + argv, stdout=null,
                           stderr=subprocess.PIPE)
    if p.returncode != 0:
        sys.exit("%s: exit status %d: %s" % (" ".join(argv), p.returncode,
                                             p.stderr.decode(errors="replace")))
    wall, kib = open(report).read().split()[-2:]
    return float(wall), float(kib) / 1024.0  # MiB


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if GNUTIME is None:
        sys.exit("render_bench.py: GNU time is missing: run scripts/setup-tests.sh")
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as tmp:
        m = os.path.join(tmp, "bench.map")
        make_map(m)
        cmds = {
            "vokkdump listing": [os.path.join(build, "vokkdump"), m],
            "vokkrender PNG": [os.path.join(build, "vokkrender"), "--textures", EXAMPLE, m,
                               os.path.join(tmp, "out.png")],
            "vokkrender SVG": [os.path.join(build, "vokkrender"), "--textures", EXAMPLE, m,
                               os.path.join(tmp, "out.svg")],
        }
        got = {k: [] for k in cmds}
        for i in range(runs + 1):
            for k, argv in cmds.items():
                r = run(argv, tmp)
                if i > 0:
                    got[k].append(r)
        base = got["vokkdump listing"]
        print("map: %d bytes, %d panels; %d runs each, in turn" % (os.path.getsize(m), N * N, runs))
        print("%-18s %10s %10s %12s %12s" % ("", "wall s", "peak MiB", "time ratio", "memory ratio"))
        for k, rs in got.items():
            tr = statistics.median(a[0] / b[0] for a, b in zip(rs, base))
            mr = statistics.median(a[1] / b[1] for a, b in zip(rs, base))
            print("%-18s %10.3f %10.1f %12.2f %12.2f" % (
                k, statistics.median(r[0] for r in rs), statistics.median(r[1] for r in rs), tr, mr))


if __name__ == "__main__":
    main()
