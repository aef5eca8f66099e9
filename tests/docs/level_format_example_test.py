#!/usr/bin/env python3
"""Converts the annotated example level of the level format's document and
checks the map, so that the example stays a level that works as its comments
say, and that zarncheck finds nothing wrong with it.
Usage: level_format_example_test.py DOCUMENT ZARN2VOKK VOKKDUMP ZARNCHECK IMAGES"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def example(document):
    text = open(document, encoding='utf-8').read()
    block = re.search(r'^#+ An example\n.*?```\n(.*?)```', text, re.S | re.M).group(1)
    # Each line is the value, then (after two blanks or more) its comment.
    return ''.join(re.split(r' {2,}', line)[0] + '\n' for line in block.splitlines())


def main(document, zarn2vokk, vokkdump, zarncheck, images):
    work = tempfile.mkdtemp()
    try:
        shutil.copytree(images, os.path.join(work, 'textures'))
        with open(os.path.join(work, 'tiny.qmt'), 'w', encoding='utf-8') as f:
            f.write(example(document))
        run = subprocess.run([zarn2vokk, 'tiny.qmt', 'TINY'], cwd=work, capture_output=True,
                             text=True)
        problems = []
        if run.returncode != 0 or run.stderr:
            problems.append('conversion failed (%d): %s' % (run.returncode, run.stderr))
        want = ['magic...', 'header...', 'textures...', 'panels...', 'items...', 'areas...',
                'triggers...']
        if run.stdout.splitlines() != want:
            problems.append('console lines: %r' % run.stdout)
        check = subprocess.run([zarncheck, 'tiny.qmt'], cwd=work, capture_output=True, text=True)
        if (check.returncode, check.stdout, check.stderr) != (
                0, 'tiny.qmt: 0 errors, 0 warnings; 5 tiles, 2 textures, 1 doors\n', ''):
            problems.append('zarncheck (%d): %s%s' % (check.returncode, check.stdout, check.stderr))
        dump = subprocess.run([vokkdump, os.path.join(work, 'TINY')], capture_output=True,
                              text=True)
        if dump.returncode != 0:
            problems.append('vokkdump: %s' % dump.stderr)
        # What the comments promise: the floor as large as its image, the
        # door a door, the medkit, the button that opens that door, the
        # spawn point 12 pixels lower.
        for line in ['header 0 NAME="Tiny" AUTHOR="" DESC="One door" MUSIC="" SKY="" '
                     'WIDTH=128 HEIGHT=64',
                     'panel 0 X=0 Y=48 W=32 H=16 TEX=0 TYP=PANEL_WALL ALPHA=0 FLAGS=0',
                     'panel 1 X=96 Y=16 W=16 H=32 TEX=1 TYP=PANEL_CLOSEDOOR ALPHA=0 FLAGS=0',
                     'item 0 X=40 Y=40 TYP=ITEM_MEDKIT_SMALL OPTIONS=0',
                     'area 0 X=16 Y=32 TYP=AREA_DMPOINT DIR=0',
                     'trigger 0 X=64 Y=16 W=16 H=32 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_OPENDOOR '
                     'ACT=ACTIVATE_PLAYERPRESS KEYS=0 | PANELID=1 NOSOUND=0 KELT=0']:
            if line not in [l.strip() for l in dump.stdout.splitlines()]:
                problems.append('the map lacks: ' + line)
        for p in problems:
            print(p)
        return 1 if problems else 0
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:6]))
