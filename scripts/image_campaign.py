#!/usr/bin/env python3
"""Mutated texture images through the converter, zarncheck and vokkrender
(not part of the test command; its figures are in docs/reliability.md).

For every file of tests/fixtures/images/formats/ (one small image of each
format the image library reads, and the XPM and XCF it once crashed and
looped on), COUNT mutants (bytes flipped, set, inserted, removed or
repeated, the file cut short), BATCH at a time the textures of a small
level run through the three programs. A batch passes when every program
ends by itself in under 5 seconds with its usual status (0; zarncheck 0 or
1), and the converter either sizes each image or warns about it; a batch
that does not is run again one mutant at a time, and a mutant fails when
it alone does not pass. Prints a table per file: mutants,
how many were sized and warned about, the warnings that name a damaged image
(crashed, read on at the end, out of processor time), failures, the longest
run. Failing mutants are kept in OUT/ with the lines that tell why.

  python3 scripts/image_campaign.py [--count N] [--batch B] [--seed S]
        [--jobs J] [--bin build/release] [--out FOLDER] [FILE...]
"""
import argparse
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FORMATS = os.path.join(ROOT, "tests", "fixtures", "images", "formats")
LIMIT = 5.0
INTERESTING = [0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x10, 0x40]


def mutate(data, rng):
    b = bytearray(data)
    for _ in range(rng.choice((1, 1, 1, 2, 3, 8))):
        kind = rng.randrange(7)
        at = rng.randrange(len(b)) if b else 0
        if not b or kind == 6:
            del b[rng.randrange(len(b) + 1) if b else 0:]  # cut short
        elif kind == 0:
            b[at] ^= 1 << rng.randrange(8)
        elif kind == 1:
            b[at] = rng.choice(INTERESTING)
        elif kind == 2:
            b[at] = rng.randrange(256)
        elif kind == 3:
            b[at:at] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 9)))
        elif kind == 4:
            del b[at:at + rng.randrange(1, 9)]
        else:
            n = rng.randrange(1, 33)
            b[at:at] = b[at:at + n] * rng.randrange(1, 5)
    return bytes(b)


def level(names):
    text = "Campaign\n\n320\n240\n\n\n%d\n" % (len(names) + 1)
    text += "".join("img/%s\n" % n for n in names)
    text += "".join("0\n%d\n0\n%d\n" % (i + 1, i * 16) for i in range(len(names)))
    return text.encode()


def timed(args, cwd):
    start = time.monotonic()
    try:
        p = subprocess.run(args, cwd=cwd, capture_output=True, timeout=120)
        return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1"), time.monotonic() - start
    except subprocess.TimeoutExpired:
        return -999, "", "timed out after 120 s", time.monotonic() - start


def classify(reason):
    if reason.startswith("damaged image: the image library crashed"):
        return "crashed"
    if reason.startswith("damaged image: the image library keeps reading"):
        return "reads on"
    if reason.startswith("damaged image: decoding it took more than"):
        return "cpu"
    return None


def check(work, mutants, ext, bindir):
    """Runs the three programs on a level naming every mutant: per mutant
    whether it was sized and its damage kind, the problems, the longest run."""
    names = ["t%d%s" % (i, ext) for i in range(len(mutants))]
    shutil.rmtree(os.path.join(work, "img"), ignore_errors=True)
    for leftover in ("MAP", "m.png"):
        if os.path.exists(os.path.join(work, leftover)):
            os.unlink(os.path.join(work, leftover))
    os.mkdir(os.path.join(work, "img"))
    for n, m in zip(names, mutants):
        with open(os.path.join(work, "img", n), "wb") as f:
            f.write(m)
    with open(os.path.join(work, "l.qmt"), "wb") as f:
        f.write(level(names))
    problems, longest = [], 0.0
    sized, damage = [True] * len(names), [None] * len(names)
    for prog, args, good in (("zarn2vokk", ["zarn2vokk", "l.qmt", "MAP"], (0,)),
                             ("zarncheck", ["zarncheck", "l.qmt"], (0, 1)),
                             ("vokkrender", ["vokkrender", "MAP", "m.png"], (0,))):
        if prog == "vokkrender" and not os.path.exists(os.path.join(work, "MAP")):
            problems.append("zarn2vokk: no map")
            break
        status, o, e, secs = timed([os.path.join(bindir, args[0])] + args[1:], work)
        longest = max(longest, secs)
        if status not in good:
            problems.append("%s: status %d: %s" % (prog, status, (o + e)[-300:]))
        if secs > LIMIT:
            problems.append("%s: %.1f s" % (prog, secs))
        if prog == "zarn2vokk":
            for line in o.splitlines():
                for k, n in enumerate(names):
                    head = "warning: texture img/%s not loaded: " % n
                    if line.startswith(head):
                        sized[k] = False
                        damage[k] = classify(line[len(head):])
    return sized, damage, problems, longest


def run_batch(task):
    """A batch of mutants of one file, run together; when the batch fails
    or takes too long, each of its mutants alone, to name the one."""
    source, first, count, seed, bindir, out = task
    data = open(os.path.join(FORMATS, source), "rb").read()
    mutants = [mutate(data, random.Random("%s:%d:%d" % (source, seed, i))) for i in range(first, first + count)]
    ext = os.path.splitext(source)[1]
    work = tempfile.mkdtemp(prefix="z2vcampaign.")
    try:
        sized, damage, problems, longest = check(work, mutants, ext, bindir)
        failed = 0
        report = []
        if problems:
            longest = 0.0
            for i, m in enumerate(mutants):
                one_sized, one_damage, one_problems, one_longest = check(work, [m], ext, bindir)
                sized[i], damage[i] = one_sized[0], one_damage[0]
                longest = max(longest, one_longest)
                if one_problems:
                    failed += 1
                    report += one_problems
                    keep = os.path.join(out, "%s.%d%s" % (os.path.splitext(source)[0], first + i, ext))
                    with open(keep, "wb") as f:
                        f.write(m)
                    with open(keep + ".txt", "w") as f:
                        f.write("\n".join(one_problems) + "\n")
            if not failed:
                report.append("a batch of %d failed (%s), each of its mutants alone passed" % (count, problems[0]))
        return source, sized, damage, failed, report, longest
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=10000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--batch", type=int, default=50)
    ap.add_argument("--out", default=os.path.join(ROOT, "build", "campaign"))
    ap.add_argument("files", nargs="*")
    a = ap.parse_args()
    files = a.files or sorted(os.listdir(FORMATS))
    os.makedirs(a.out, exist_ok=True)
    bindir = os.path.abspath(a.bin)
    tasks = [(f, i, min(a.batch, a.count - i), a.seed, bindir, a.out)
             for f in files for i in range(0, a.count, a.batch)]
    stats = {f: {"n": 0, "sized": 0, "warned": 0, "crashed": 0, "reads on": 0, "cpu": 0, "failed": 0,
                 "longest": 0.0} for f in files}
    with multiprocessing.Pool(a.jobs) as pool:
        for source, sized, damage, failed, report, longest in pool.imap_unordered(run_batch, tasks):
            s = stats[source]
            s["n"] += len(sized)
            s["sized"] += sum(sized)
            s["warned"] += len(sized) - sum(sized)
            for k in damage:
                if k:
                    s[k] += 1
            s["failed"] += failed
            s["longest"] = max(s["longest"], longest)
            for p in report:
                print("%s: %s" % (source, p), file=sys.stderr)
    print("| file | mutants | sized | warned | crashed | reads on | out of time | failed | longest run |")
    print("|---|---|---|---|---|---|---|---|---|")
    for f in files:
        s = stats[f]
        print("| `%s` | %d | %d | %d | %d | %d | %d | %d | %.2f s |" % (
            f, s["n"], s["sized"], s["warned"], s["crashed"], s["reads on"], s["cpu"], s["failed"],
            s["longest"]))
    return 1 if any(s["failed"] for s in stats.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
