#!/usr/bin/env python3
"""Runs every example of the installed manual pages as a user would: in a
fresh home folder, with the installed programs first on PATH and the
documentation where the install put it (the pages name Debian's
/usr/share/doc/zarn2vokk). The examples of a page run in order in one bash,
each one has to succeed, and the page's examples have to leave the files
they promise.

Usage: man_examples.py BINDIR MAN1DIR DOCDIR PROGRAM...
"""
import os
import re
import subprocess
import sys
import tempfile

DEBIAN_DOCDIR = "/usr/share/doc/zarn2vokk"

# What a page's examples leave in ~/mymod, beyond what they started with.
LEAVES = {
    "zarn2vokk": ["maps/hall", "maps/yard", "pack/textures/brick.png"],
    "zarncheck": ["maps/hall", "maps/yard"],
    "vokkdump": ["hall.new"],
    "vokkrender": ["hall.png", "hall.svg", "pictures/hall.png", "pictures/yard.png"],
}
# What they leave in the home folder.
LEAVES_HOME = {
    "zarnport": ["maps/levels/hall", "maps/levels/yard", "findings.json"],
}


def examples(page_text):
    """The example blocks of a manual page, as shell text."""
    section = page_text.split(".SH EXAMPLES\n", 1)[1].split("\n.SH ", 1)[0]
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE\n", section, re.S | re.M)
    unescape = lambda s: s.replace(r"\-", "-").replace(r"\e", "\\")
    return [unescape(b) for b in blocks]


def run_page(program, bindir, man1dir, docdir):
    with open(os.path.join(man1dir, program + ".1"), encoding="utf-8") as f:
        blocks = examples(f.read())
    if not blocks:
        return [f"{program}(1) has no example"]
    problems = []
    with tempfile.TemporaryDirectory(prefix="z2v-manex.") as home:
        script = ["cd ~"]
        for n, block in enumerate(blocks, 1):
            block = block.replace(DEBIAN_DOCDIR, docdir)
            script.append(block.rstrip("\n"))
            script.append(f'rc=$?; [ $rc -eq 0 ] || {{ echo "example {n} ended with status $rc" >&2; exit 1; }}')
        env = dict(os.environ, HOME=home, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
        got = subprocess.run(["bash", "-c", "\n".join(script)], env=env, cwd=home,
                             capture_output=True, text=True, timeout=300)
        if got.returncode != 0:
            problems.append(f"{program}(1)'s examples failed:\n{got.stdout}{got.stderr}")
        leaves = [os.path.join("mymod", leaf) for leaf in LEAVES.get(program, [])]
        for leaf in leaves + LEAVES_HOME.get(program, []):
            if not os.path.isfile(os.path.join(home, leaf)):
                problems.append(f"{program}(1)'s examples did not leave {leaf}")
    return problems


def main():
    bindir, man1dir, docdir, programs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    problems = [p for prog in programs for p in run_page(prog, bindir, man1dir, docdir)]
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
