#!/usr/bin/env python3
"""Runs the commands that the README (and the documents after it) mark for it,
as a reader would, with the built programs first on PATH.

A fenced block right after a line "<!-- run in DIR -->" runs in a scratch
copy of the repository's folder DIR; the blocks of one DIR share that copy,
in the documents' order, so that a later block sees what an earlier one made.
A ```sh block runs as one script and must succeed without a word on
standard error. A plain ``` block is a transcript: each "$ COMMAND" line
runs, and what it prints (standard output and error) must be the lines
that follow it, where a line "..." stands for any lines. Each command
starts in the copy's top folder.

Then, what the "Port a mod" walk-through promises on examples/mod: every
level became maps/NAME with its textures found (no warning, and the walls
of the hall as large as their images), and every map got its picture. And
on a copy of the mod with a level that warns and one that fails after it,
the conversion loop keeps the warning, drops the progress lines, stops at
the failing level and converts nothing after it.

Usage: readme_commands_test.py README SOURCE BINDIR [DOCUMENT...]"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRESS = {'magic...', 'header...', 'textures...', 'panels...', 'items...', 'areas...',
            'triggers...'}


def marked_blocks(readme):
    """(folder, kind, text) of every marked block, kind 'sh' or 'transcript'."""
    text = open(readme, encoding='utf-8').read()
    pattern = r'^<!-- run in (\S+) -->\n```(sh)?\n(.*?)^```$'
    return [(m.group(1), 'sh' if m.group(2) else 'transcript', m.group(3))
            for m in re.finditer(pattern, text, re.S | re.M)]


def environment(bindir):
    env = dict(os.environ)
    env['PATH'] = os.path.abspath(bindir) + os.pathsep + env.get('PATH', '')
    env['LC_ALL'] = 'C'     # the order of a glob's names
    return env


def run_sh(script, cwd, env):
    return subprocess.run(['sh', '-c', script], cwd=cwd, env=env, capture_output=True,
                          text=True)


def matches(got, want):
    """Whether the lines got are the lines want, "..." standing for any lines."""
    if not want:
        return not got
    if want[0] == '...':
        return any(matches(got[i:], want[1:]) for i in range(len(got) + 1))
    return bool(got) and got[0] == want[0] and matches(got[1:], want[1:])


def run_transcript(text, cwd, env, problems):
    steps = []
    for line in text.splitlines():
        if line.startswith('$ '):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
    for command, want in steps:
        r = subprocess.run(['sh', '-c', command + ' 2>&1'], cwd=cwd, env=env,
                           capture_output=True, text=True)
        # The output tells enough; zarncheck's status 1 for a warning is no failure.
        if not matches(r.stdout.splitlines(), want):
            problems.append('$ %s\n  (status %d) printed:\n%s  the README shows:\n%s' % (
                command, r.returncode, r.stdout, ''.join(l + '\n' for l in want)))


def panels(listing):
    return [l.strip() for l in listing.splitlines() if l.strip().startswith('panel ')]


def check_mod(mod, source, env, outputs, problems):
    levels = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(mod, 'levels/*.qmt')))
    if not levels:
        problems.append('examples/mod has no levels')
    for name in levels:
        if not os.path.isfile(os.path.join(mod, 'maps', name)):
            problems.append('the walk-through left no maps/' + name)
        if not os.path.isfile(os.path.join(mod, 'pictures', name + '.png')):
            problems.append('the walk-through left no pictures/%s.png' % name)
    for out in outputs:
        if 'not loaded' in out or 'warning' in out:
            problems.append('the walk-through printed a warning:\n' + out)
    # The hall of the mod is the bundled example with its textures under
    # textures/: its walls must come out as large as from its own folder.
    dump = subprocess.run(['vokkdump', os.path.join(mod, 'maps', 'hall')], env=env,
                          capture_output=True, text=True)
    expected = open(os.path.join(source, 'examples/hall/expected.txt'), encoding='utf-8').read()
    if panels(dump.stdout) != panels(expected):
        problems.append('maps/hall: the panels differ from the example\'s:\n' + dump.stdout)


def check_loop(loop, source, env, problems):
    """The conversion loop on a mod where levels/warn.qmt warns and
    levels/xbad.qmt fails: the glob reaches hall, warn, xbad, yard in turn."""
    work = tempfile.mkdtemp()
    try:
        mod = os.path.join(work, 'mod')
        shutil.copytree(os.path.join(source, 'examples/mod'), mod)
        yard = open(os.path.join(mod, 'levels/yard.qmt'), encoding='utf-8').read()
        with open(os.path.join(mod, 'levels/warn.qmt'), 'w', encoding='utf-8') as f:
            f.write(yard + '99\n0\n0\n0\n')
        lines = yard.split('\n')
        lines[2] = '12x'
        with open(os.path.join(mod, 'levels/xbad.qmt'), 'w', encoding='utf-8') as f:
            f.write('\n'.join(lines))
        r = run_sh(loop, mod, env)
        out = r.stdout.splitlines()
        want_warning = 'warning: tile 9 (line 48): unknown kind 99, left out of the map'
        if want_warning not in out:
            problems.append('the loop hid the warning: %r' % r.stdout)
        if PROGRESS & set(out):
            problems.append('the loop showed progress lines: %r' % r.stdout)
        if 'stopped: levels/xbad.qmt did not convert' not in out:
            problems.append('the loop did not say where it stopped: %r' % r.stdout)
        if 'zarn2vokk: levels/xbad.qmt:3: expected an integer for the level width, found "12x"' \
                not in r.stderr:
            problems.append('the loop lost the error: %r' % r.stderr)
        made = sorted(os.listdir(os.path.join(mod, 'maps')))
        if made != ['hall', 'warn']:
            problems.append('the loop made %r, not the maps before the failing level' % made)
    finally:
        shutil.rmtree(work)


def main(readme, source, bindir, *documents):
    env = environment(bindir)
    problems, outputs, copies = [], [], {}
    blocks = [b for doc in (readme,) + documents for b in marked_blocks(doc)]
    loops = [t for d, k, t in blocks if k == 'sh' and 'zarn2vokk' in t and 'for f in' in t]
    work = tempfile.mkdtemp()
    try:
        for folder, kind, text in blocks:
            if folder not in copies:
                copies[folder] = os.path.join(work, str(len(copies)))
                shutil.copytree(os.path.join(source, folder), copies[folder])
            cwd = copies[folder]
            if kind == 'sh':
                r = run_sh(text, cwd, env)
                outputs.append(r.stdout + r.stderr)
                if r.returncode != 0 or r.stderr:
                    problems.append('this block failed (status %d):\n%s%s' % (
                        r.returncode, text, r.stdout + r.stderr))
            else:
                run_transcript(text, cwd, env, problems)
        if 'examples/mod' not in copies or len(loops) != 1:
            problems.append('no walk-through on examples/mod with one loop is marked')
        else:
            check_mod(copies['examples/mod'], source, env, outputs, problems)
            check_loop(loops[0], source, env, problems)
    finally:
        shutil.rmtree(work)
    for p in problems:
        print(p)
    print('%d marked blocks run' % len(blocks))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
