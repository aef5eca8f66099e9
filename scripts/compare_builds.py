#!/usr/bin/env python3
"""Runs two builds of the converter (and of zarncheck) on the same generated
levels and reports every difference in what they print, their exit status
and the map bytes they write.

    python3 scripts/compare_builds.py BEFORE_DIR AFTER_DIR [COUNT] [SEED]

BEFORE_DIR and AFTER_DIR are build folders holding zarn2vokk (and zarncheck,
compared too when both have it). COUNT levels (default 3000) are generated
from SEED (default 1): about half well-formed, the rest broken in one of the
ways a level breaks (cut short, a bad number, blank or stray lines, Ctrl-Z,
other line ends, a wrong texture count). Each level is converted by both
builds in folders of the same name, with the same images, so that the
messages can be compared byte for byte. Exit status 0 when nothing differs.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMAGES = os.path.join(ROOT, "tests", "fixtures", "images")
# img/ as every level sees it: three real images of different sizes.
IMAGE_FILES = {"a.png": "wall32x32.png", "b.png": "wall32x16.png", "c.png": "wall16x32.png"}
TEXTURE_NAMES = ["img/a.png", "img/b.png", "img\\c.png", "img/missing.png", "", "img/A.PNG",
                 "img\\\\b.png", "x" * 70, "img/a.png ", "img/nul\0.png"]
SUBTYPES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 150, 400, 401, 500, 501, 650, 800, 801, -1]
REALS = ["1", "2", "0.5", "1.5", "0", "-0", "2.03125", "0.53125", "1e1", "3.25", " 2 ", "+1"]


def coordinate(rng, spread):
    if rng.random() < 0.03:
        return rng.choice([-2147483648, 2147483647, -1, 65535, 65536, -70000])
    return rng.randrange(-spread // 8, spread)


def wellFormed(rng):
    """The lines of a well-formed level."""
    spread = rng.choice([256, 1024, 8192])
    lines = [rng.choice(["Level", "", "name " * 10, "\u00e9t\u00e9".encode().decode("latin-1")]),
             rng.choice(["", "A description", "d" * 300]),
             str(rng.choice([640, 0, -5, 70000, spread])), str(rng.choice([480, 1, 65536, spread])),
             rng.choice(["*NO_MUSIC", "music", "*no_music", ""]),
             rng.choice(["*NO_BACKGROUND", "sky\\dusk", ""])]
    names = [rng.choice(TEXTURE_NAMES) for _ in range(rng.randrange(0, 5))]
    count = len(names) + 1 if rng.random() < 0.95 else 0
    lines.append(str(count))
    lines += names if count else []
    textures = max(count, 1)
    for _ in range(rng.randrange(0, 60)):
        r = rng.random()
        if r < 0.45:  # a wall
            t = rng.choice([0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10])
            s = rng.randrange(-1, textures + 1) if rng.random() < 0.1 else rng.randrange(textures)
            lines += [str(t), str(s), str(coordinate(rng, spread)), str(coordinate(rng, spread))]
        elif r < 0.6:  # an item or an area point
            t = rng.choice(list(range(11, 44)) + [49, 50, 51, -3])
            lines += [str(t), "0", str(coordinate(rng, spread)), str(coordinate(rng, spread))]
        else:  # a trigger
            t = rng.randrange(44, 49)
            s = rng.choice(SUBTYPES)
            x, y = coordinate(rng, spread), coordinate(rng, spread)
            lines += [str(t), str(s), str(x), str(y), rng.choice(REALS), rng.choice(REALS)]
            if s != 8:
                x0, y0 = (x, y) if rng.random() < 0.2 else (coordinate(rng, spread),
                                                             coordinate(rng, spread))
                lines += [str(x0), str(y0)]
                if s != 7:
                    lines += [str(x0 + rng.choice([16, 32, 48, 0, -16, 200])),
                              str(y0 + rng.choice([16, 32, 0, 100]))]
    return lines


def broken(rng, lines):
    """The text of a level broken in one of the usual ways."""
    kind = rng.randrange(8)
    text = "\n".join(lines) + "\n"
    if kind == 0:  # cut short
        return text[:rng.randrange(len(text) + 1)]
    if kind == 1:  # a line that is no number where one is due
        i = rng.randrange(2, len(lines)) if len(lines) > 2 else 0
        lines = lines[:i] + [rng.choice(["x", "1.0", "", " ", "99999999999", "--1", "1e5", "0x10"])] + lines[i + 1:]
    elif kind == 2:  # blank lines at the end
        return text + "\n" * rng.randrange(1, 4)
    elif kind == 3:  # stray lines at the end
        return text + "\n".join(str(rng.randrange(50)) for _ in range(rng.randrange(1, 4))) + "\n"
    elif kind == 4:  # Ctrl-Z somewhere
        at = rng.randrange(len(text) + 1)
        return text[:at] + "\x1a" + text[at:]
    elif kind == 5:  # other line ends
        return text.replace("\n", rng.choice(["\r\n", "\r"]))
    elif kind == 6:  # a texture count off by a little
        count = int(lines[6]) if lines[6].lstrip("-").isdigit() else 1
        lines = lines[:6] + [str(count + rng.choice([-2, -1, 1, 2, 70000, -1000]))] + lines[7:]
    else:  # a real number out of range or malformed
        lines = lines + ["44", "6", "0", "0", rng.choice(["1e39", "abc", "-1e39", "1e-50"]), "1", "0",
                         "0", "16", "16"]
    return "\n".join(lines) + "\n"


def run(program, args, cwd):
    p = subprocess.run([program] + args, cwd=cwd, capture_output=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def folder(base, name):
    d = os.path.join(base, name)
    os.makedirs(os.path.join(d, "img"))
    for to, src in IMAGE_FILES.items():
        shutil.copy(os.path.join(IMAGES, src), os.path.join(d, "img", to))
    return d


def main():
    before, after = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    programs = ["zarn2vokk"] + (["zarncheck"] if all(
        os.path.exists(os.path.join(b, "zarncheck")) for b in (before, after)) else [])
    scratch = tempfile.mkdtemp(prefix="z2vcompare.")
    differences, kinds, converted = 0, {"well-formed": 0, "broken": 0}, 0
    try:
        dirs = {side: folder(os.path.join(scratch, side), "work") for side in ("before", "after")}
        for n in range(count):
            lines = wellFormed(rng)
            if rng.random() < 0.5:
                text, kind = "\n".join(lines) + "\n", "well-formed"
            else:
                text, kind = broken(rng, lines), "broken"
            kinds[kind] += 1
            runs = {}
            for side, build in (("before", before), ("after", after)):
                d = dirs[side]
                with open(os.path.join(d, "level.qmt"), "wb") as f:
                    f.write(text.encode("latin-1"))
                for name in ("MAP", ".MAP"):
                    if os.path.exists(os.path.join(d, name)):
                        os.unlink(os.path.join(d, name))
                got = []
                conv = os.path.join(build, "zarn2vokk")
                got.append(run(conv, ["level.qmt", "MAP"], d))
                m = os.path.join(d, "MAP")
                got.append(open(m, "rb").read() if os.path.exists(m) else None)
                got.append(run(conv, ["-l", "level.qmt"], d))
                if "zarncheck" in programs:
                    got.append(run(os.path.join(build, "zarncheck"), ["level.qmt"], d))
                got.append(sorted(os.listdir(d)))
                runs[side] = got
            converted += runs["after"][0][0] == 0
            if runs["before"] != runs["after"]:
                differences += 1
                keep = os.path.join(scratch, "differs%d.qmt" % n)
                with open(keep, "wb") as f:
                    f.write(text.encode("latin-1"))
                what = ["conversion", "map", "listing", "zarncheck", "folder"]
                for i, (a, b) in enumerate(zip(runs["before"], runs["after"])):
                    if a != b:
                        print("level %d (%s, kept as %s): %s differs:\n  before %r\n  after  %r"
                              % (n, kind, keep, what[i] if i < 3 or len(programs) > 1 else "folder",
                                 a if not isinstance(a, bytes) else a[:80],
                                 b if not isinstance(b, bytes) else b[:80]))
        print("%d levels (%d well-formed, %d broken; %d converted, %d refused), %s compared: "
              "%d differ" % (count, kinds["well-formed"], kinds["broken"], converted,
                             count - converted, " and ".join(programs), differences))
    finally:
        if differences == 0:
            shutil.rmtree(scratch, ignore_errors=True)
        else:
            print("levels that differ kept in " + scratch)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
