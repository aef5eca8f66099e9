#!/usr/bin/env python3
"""The page takes zarncheck's findings as data: the module turns no stream
into a file to read the check's text back, and the page's scripts hold no
regular expression over zarncheck's lines (a change of wording in a message
must not change what the page counts).

Usage: page_findings_as_data.py SOURCE_DIR
"""
import glob
import os
import re
import sys

source = sys.argv[1]
failed = []
for path in glob.glob(os.path.join(source, 'src', 'web', '*.cpp')):
    text = open(path, encoding='utf-8').read()
    for what in ('dup2', 'freopen', 'zarncheck.out', 'printf'):
        if what in text:
            failed.append(f'{path}: {what}: the check\'s output is captured')
# A regular expression literal, or one built from a string, that names what
# zarncheck's lines hold.
words = re.compile(r'error|warning|tiles|textures|doors|reader stops')
for path in glob.glob(os.path.join(source, 'web', '*.js')):
    for n, line in enumerate(open(path, encoding='utf-8'), 1):
        for m in re.finditer(r'(?<![\w)\]])/((?:[^/\\\n]|\\.)+)/[gimsuy]*|RegExp\(([^)]*)\)', line):
            body = m.group(1) or m.group(2) or ''
            if words.search(body):
                failed.append(f'{path}:{n}: a regular expression over zarncheck\'s text: {m.group(0)}')
for f in failed:
    print(f)
sys.exit(1 if failed else 0)
