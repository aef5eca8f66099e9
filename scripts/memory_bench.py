#!/usr/bin/env python3
"""Peak memory and time of the companions and the converter on inputs that
are small on disk and large in what they make the programs hold.

usage: memory_bench.py CASE BASE_BUILD NEW_BUILD [RUNS]

CASE is one of:
  texture   a 16000 x 16000 RGBA PNG (about 1 MB) named three ways in one
            level (big.png, .\\big.png, a\\..\\big.png): vokkrender to PNG
  textures  three distinct 16000 x 16000 RGBA PNGs (about 4 MB each) on three
            16 x 16 panels, then three of 8000 x 8000 (each within the
            decoding budget, not all three): vokkrender to SVG and to PNG
  sparse    a map of 2 GiB, sparse on disk, whose panel block holds 119
            million empty panels: vokkrender to PNG and to SVG (the SVG
            written to /dev/null through a link named null.svg)
  doors     40 000 walls on one spot and 40 000 door triggers: zarncheck and
            the converter
  name      a level whose texture name is a 100 MB line: the converter and
            zarncheck

Inputs are written to a scratch folder (removed at the end). Each command of
BASE_BUILD and NEW_BUILD (folders holding zarn2vokk, zarncheck, vokkrender)
runs RUNS times (default 3), alternating, measured by GNU time; the medians
and the new/base ratio, pair by pair as a median, are printed. BASE_BUILD
may be "-" to run only the new build.
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

GNUTIME = "/usr/bin/time"


def png(path, width, height, salt=0):
    """An RGBA PNG of WIDTH x HEIGHT, rows of one pattern (shifted by SALT), streamed."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    row = b"\0" + bytes((x * 7 + salt) & 0xFF for x in range(width * 4))
    z = zlib.compressobj(6)
    parts = [z.compress(row) for _ in range(height)]
    parts.append(z.flush())
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", b"".join(parts)))
        f.write(chunk(b"IEND", b""))


def block(kind, size):
    return struct.pack("<Bii", kind, 0, size)


def sparse_map(path, panels):
    header = struct.pack("<32s32s256s64s64shh", b"Sparse", b"", b"", b"", b"", 1000, 1000)
    textures = struct.pack("<64sB", b":wall.png", 0)
    with open(path, "wb") as f:
        f.write(b"MAP\x01" + block(7, len(header)) + header + block(1, len(textures)) + textures)
        f.write(block(2, panels * 18))
        f.seek(panels * 18, os.SEEK_CUR)
        f.write(block(0, 0))


def doors_level(path, n):
    # Walls all on one spot, each a door, and as many door triggers on them.
    lines = ["Doors", "", "1024", "1024", "", "", "1"]
    for _ in range(n):
        lines += ["0", "0", "64", "64"]
    for i in range(n):
        lines += ["45", "1", str(16 * (i % 60)), "512", "1", "1", "64", "64", "80", "80"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def run(cmd, cwd):
    out = subprocess.run([GNUTIME, "-f", "%e %M"] + cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, errors="replace")
    last = out.stderr.strip().splitlines()[-1].split()
    return float(last[0]), int(last[1]) / 1024.0, out.returncode


def bench(name, commands, cwd, runs):
    """COMMANDS: {label: argv}, labels "base" and "new"."""
    got = {k: [] for k in commands}
    for _ in range(runs):
        for k, cmd in commands.items():
            got[k].append(run(cmd, cwd))
    for k in commands:
        t = statistics.median(x[0] for x in got[k])
        m = statistics.median(x[1] for x in got[k])
        codes = sorted(set(x[2] for x in got[k]))
        print(f"{name} [{k}]: {t:.2f} s, {m:.0f} MiB peak (exit {codes})", flush=True)
    if "base" in got and "new" in got:
        tr = statistics.median(n[0] / max(b[0], 1e-3) for b, n in zip(got["base"], got["new"]))
        mr = statistics.median(n[1] / b[1] for b, n in zip(got["base"], got["new"]))
        print(f"{name}: new/base time {tr:.2f}, memory {mr:.2f}", flush=True)
    return got


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    case, base, new = sys.argv[1], sys.argv[2], sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    builds = {"new": os.path.abspath(new)}
    if base != "-":
        builds = {"base": os.path.abspath(base), "new": os.path.abspath(new)}
    scratch = tempfile.mkdtemp(prefix="z2vmem")
    try:
        if case == "texture":
            png(os.path.join(scratch, "big.png"), 16000, 16000)
            os.mkdir(os.path.join(scratch, "a"))
            with open(os.path.join(scratch, "big.qmt"), "w") as f:
                f.write("Big\n\n1024\n1024\n\n\n4\nbig.png\n.\\big.png\na\\..\\big.png\n"
                        "0\n1\n0\n0\n0\n2\n0\n16000\n0\n3\n16000\n0\n")
            # The map as the converter makes it, with each name's size.
            subprocess.run([os.path.join(builds["new"], "zarn2vokk"), "big.qmt", "big.map"],
                           cwd=scratch, check=True, stdout=subprocess.DEVNULL)
            print("big.png:", os.path.getsize(os.path.join(scratch, "big.png")), "bytes")
            bench("vokkrender, one 16000x16000 texture under three names, to PNG",
                  {k: [os.path.join(b, "vokkrender"), "big.map", "big.out.png"]
                   for k, b in builds.items()}, scratch, runs)
        elif case == "textures":
            for side in (16000, 8000):
                for i in range(3):
                    png(os.path.join(scratch, "big%d.png" % i), side, side, i + 1)
                with open(os.path.join(scratch, "three.qmt"), "w") as f:
                    f.write("Three\n\n1024\n1024\n\n\n4\nbig0.png\nbig1.png\nbig2.png\n"
                            "0\n1\n0\n0\n0\n2\n64\n0\n0\n3\n128\n0\n")
                subprocess.run([os.path.join(builds["new"], "zarn2vokk"), "three.qmt",
                                "three.map"], cwd=scratch, check=True, stdout=subprocess.DEVNULL)
                # Each wall as large as its image: panels of 16 x 16 instead.
                with open(os.path.join(scratch, "three.map"), "r+b") as f:
                    data = bytearray(f.read())
                    for x in (0, 64, 128):
                        rec = data.find(struct.pack("<iihh", x, 0, side, side))
                        assert rec >= 0
                        data[rec + 8:rec + 12] = struct.pack("<hh", 16, 16)
                    f.seek(0)
                    f.write(data)
                print("big0.png:", os.path.getsize(os.path.join(scratch, "big0.png")), "bytes")
                for out in ("three.svg", "three.out.png"):
                    bench("vokkrender, three %dx%d textures on 16x16 panels, to %s" %
                          (side, side, out[-3:].upper()),
                          {k: [os.path.join(b, "vokkrender"), "three.map", out]
                           for k, b in builds.items()}, scratch, runs)
        elif case == "sparse":
            panels = (2 << 30) // 18
            sparse_map(os.path.join(scratch, "sparse.map"), panels)
            print("sparse.map:", os.path.getsize(os.path.join(scratch, "sparse.map")), "bytes,",
                  panels, "panels")
            os.symlink("/dev/null", os.path.join(scratch, "null.svg"))
            for out in ("sparse.png", "null.svg"):
                bench("vokkrender, sparse 2 GiB map, to " + out[-3:].upper(),
                      {k: [os.path.join(b, "vokkrender"), "sparse.map", out]
                       for k, b in builds.items()}, scratch, runs)
        elif case == "doors":
            doors_level(os.path.join(scratch, "doors.qmt"), 40000)
            commands = {}
            for k, b in builds.items():
                commands[k + " zarncheck"] = [os.path.join(b, "zarncheck"), "doors.qmt"]
                commands[k + " converter"] = [os.path.join(b, "zarn2vokk"), "doors.qmt", "d.map"]
            got = bench("40k walls on one spot x 40k door triggers", commands, scratch, runs)
            for k in builds:
                r = statistics.median(c[0] / max(v[0], 1e-3) for c, v in
                                      zip(got[k + " zarncheck"], got[k + " converter"]))
                print(f"{k}: zarncheck/converter time {r:.2f}", flush=True)
        elif case == "name":
            with open(os.path.join(scratch, "name.qmt"), "w") as f:
                f.write("Name\n\n1024\n1024\n\n\n2\n" + "n" * (100 * 1000 * 1000) +
                        "\n0\n1\n0\n0\n")
            print("name.qmt:", os.path.getsize(os.path.join(scratch, "name.qmt")), "bytes")
            commands = {}
            for k, b in builds.items():
                commands[k + " converter"] = [os.path.join(b, "zarn2vokk"), "name.qmt", "n.map"]
                commands[k + " zarncheck"] = [os.path.join(b, "zarncheck"), "name.qmt"]
            bench("a 100 MB texture name line", commands, scratch, runs)
        else:
            sys.exit(__doc__)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
