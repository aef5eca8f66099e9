#!/usr/bin/env python3
"""Every relative link of the README and of docs/*.md leads to a file that
exists and, with a #fragment, to a heading of that file; the install keeps
these files at the same relative paths, so the installed links hold too.
Links inside fenced code blocks are code, not links.
Usage: links_test.py SOURCE"""
import glob
import os
import re
import sys


def prose(path):
    """The file's text without its fenced code blocks and code spans."""
    text = open(path, encoding='utf-8').read()
    text = re.sub(r'^```.*?^```$', '', text, flags=re.S | re.M)
    return re.sub(r'`[^`\n]*`', '', text)


def anchors(path):
    """The fragments that the headings of a Markdown file get, as GitHub
    makes them: lower case, punctuation dropped, blanks as dashes."""
    found = set()
    for heading in re.findall(r'^#+ (.*)$', prose(path), re.M):
        slug = re.sub(r'[^\w\- ]', '', heading.strip().lower()).replace(' ', '-')
        found.add(slug)
    return found


def main(source):
    files = [os.path.join(source, 'README.md')] + sorted(
        glob.glob(os.path.join(source, 'docs', '*.md')))
    problems = []
    for path in files:
        for target in re.findall(r'\]\(([^)\s]+)\)', prose(path)):
            if re.match(r'[a-z]+:', target):
                continue  # a web address
            name, _, fragment = target.partition('#')
            linked = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
            where = os.path.relpath(path, source)
            if not os.path.isfile(linked):
                problems.append('%s: %s leads to no file' % (where, target))
            elif fragment and linked.endswith('.md') and fragment not in anchors(linked):
                problems.append('%s: %s leads to no heading' % (where, target))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
