#!/usr/bin/env python3
"""Each program has one synopsis: the first line of its usage text (its help
option, and the usage after a usage error when it prints one), the block
right under its heading in the README, the SYNOPSIS of its manual page, and
the usage text that the page quotes must all say the same.
Usage: synopsis_test.py README MANDIR BINDIR"""
import os
import re
import shlex
import subprocess
import sys

# The help option, and a command line that is a usage error.
PROGRAMS = {
    'zarn2vokk': (['-h'], ['-x']),
    'zarncheck': (['--help'], ['-x']),
    'vokkdump': (['--help'], ['-x']),
    'vokkrender': (['--help'], ['-x']),
    'zarnport': (['--help'], ['-x']),
}


def plain(troff):
    """Text of a troff fragment without escapes for fonts and dashes."""
    text = re.sub(r'\\f[BIRP]', '', troff)
    return text.replace('\\-', '-').replace('\\&', '').replace('\\e', '\\')


def man_synopsis(page):
    """The SYNOPSIS section as text, one line per synopsis."""
    text = open(page, encoding='utf-8').read()
    section = re.search(r'^\.SH SYNOPSIS\n(.*?)^\.SH ', text, re.S | re.M).group(1)
    lines, words = [], []
    for line in section.splitlines():
        if line == '.br':
            lines.append(' '.join(words))
            words = []
            continue
        m = re.match(r'\.(B|I|BR|RB|BI|IB|IR|RI)\s+(.*)', line)
        if m:
            lexer = shlex.shlex(m.group(2), posix=True)
            lexer.whitespace_split, lexer.escape = True, ''
            args = list(lexer)
            joiner = ' ' if len(m.group(1)) == 1 else ''
            words.append(plain(joiner.join(args)))
        elif not line.startswith('.'):
            words.append(plain(line))
    lines.append(' '.join(words))
    return [re.sub(r'\s+', ' ', l).strip() for l in lines]


def man_quoted_usage(page):
    text = plain(open(page, encoding='utf-8').read())
    m = re.search(r'^Usage: (.*)$', text, re.M)
    return [m.group(1)] if m else []


def readme_synopsis(readme, prog):
    text = open(readme, encoding='utf-8').read()
    m = re.search(r'^## ' + re.escape(prog) + r'\n\n```\n(.*?)```', text, re.S | re.M)
    return m.group(1).splitlines() if m else []


def usage_lines(output):
    return [l[len('Usage: '):] for l in output.splitlines() if l.startswith('Usage: ')]


def main(readme, mandir, bindir):
    problems = []
    for prog, (help_args, wrong_args) in PROGRAMS.items():
        binary = os.path.join(bindir, prog)
        helped = subprocess.run([binary] + help_args, capture_output=True, text=True)
        first = helped.stdout.splitlines()[:1]
        if not first or not first[0].startswith('Usage: ') or helped.returncode != 0:
            problems.append('%s %s: no usage line: %r' % (prog, help_args[0], helped.stdout))
            continue
        want = first[0][len('Usage: '):]
        wrong = subprocess.run([binary] + wrong_args, capture_output=True, text=True)
        page = os.path.join(mandir, prog + '.1.in')
        sources = {
            'the usage after an error': usage_lines(wrong.stdout + wrong.stderr),
            'the README': readme_synopsis(readme, prog),
            'the manual page SYNOPSIS': man_synopsis(page),
            'the usage that the manual page quotes': man_quoted_usage(page),
        }
        for where, got in sources.items():
            if where == 'the usage after an error' and not got:
                continue    # each program prints one line and a hint
            if got != [want]:
                problems.append('%s: %s says %r, the usage text %r' % (prog, where, got, want))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
