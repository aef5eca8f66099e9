#!/usr/bin/env python3
"""Compares the messages that a program can print, as its sources spell them,
with those that its manual page lists, both ways.

Usage: messages_test.py PAGE SOURCE...   (SOURCE: a file or a folder of them)

The convention (docs/development.md tells it at more length):
- Source side: every string literal of the program's sources is text that
  the program may print, except literals inside Z2V_CHECK(...) (they all
  show as "internal error: ...") and on a line that ends with the comment
  "// not a message". Adjacent literals are joined. A literal is cut into
  pieces at printf conversions (%d, %s, ...), at line breaks and at ": ".
  Every piece of two words or more must occur in the page's text.
- Page side: in the DIAGNOSTICS section, the line after each .TP or .TQ is
  one message, written with .B/.BI/.IB/.I (and \\fB/\\fI): bold is the
  message's own text, italic a value filled in at run time. Every bold run
  must be found in the sources: inside one literal, or as the end of one
  literal followed by whole literals and the start of another, as a message
  built by concatenation is.
"""
import os
import re
import sys

# ---- sources -------------------------------------------------------------

SIMPLE_ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '0': '\0', '\\': '\\',
                  '"': '"', "'": "'", '?': '?', 'a': '\a', 'b': '\b',
                  'f': '\f', 'v': '\v'}


def unescape_c(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out.append(c)
            i += 1
            continue
        n = body[i + 1]
        if n == 'x':
            m = re.match(r'[0-9A-Fa-f]+', body[i + 2:])
            out.append(chr(int(m.group(0), 16) & 0xFF))
            i += 2 + len(m.group(0))
        elif n in '01234567':
            m = re.match(r'[0-7]{1,3}', body[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
        else:
            out.append(SIMPLE_ESCAPES.get(n, n))
            i += 2
    return ''.join(out)


def literals(path):
    """The string literals of a C++ file that are messages, adjacent ones
    joined, as (line, text)."""
    s = open(path, encoding='latin-1').read()
    found = []          # [line, text, excluded]
    i, n = 0, len(s)
    check_depth = None  # paren depth inside Z2V_CHECK(...), or None
    depth = 0
    last_end = -1       # where the previous literal ended, for joining
    while i < n:
        c = s[i]
        if s.startswith('//', i):
            j = s.find('\n', i)
            i = n if j < 0 else j
            continue
        if s.startswith('/*', i):
            i = s.index('*/', i) + 2
            continue
        if c == '#' and re.match(r'#\s*include\b', s[i:]):
            j = s.find('\n', i)
            i = n if j < 0 else j
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', s[i:])
        if m and (i == 0 or not (s[i - 1].isalnum() or s[i - 1] == '_')):
            close = ')' + m.group(1) + '"'
            start = i + m.end()
            end = s.index(close, start)
            text, i = s[start:end], end + len(close)
        elif c == '"' or (c in 'uUL' and re.match(r'(?:u8|u|U|L)"', s[i:]) and
                          (i == 0 or not (s[i - 1].isalnum() or s[i - 1] == '_'))):
            q = s.index('"', i)
            j = q + 1
            while s[j] != '"':
                j += 2 if s[j] == '\\' else 1
            text, i = unescape_c(s[q + 1:j]), j + 1
        elif c == "'":
            j = i + 1
            while s[j] != "'":
                j += 2 if s[j] == '\\' else 1
            i = j + 1
            last_end = -1
            continue
        else:
            if c.isalpha() or c == '_':
                m = re.match(r'[A-Za-z_][A-Za-z0-9_]*', s[i:])
                word = m.group(0)
                i += len(word)
                if word == 'Z2V_CHECK' and check_depth is None:
                    check_depth = depth
                last_end = -1
                continue
            if c == '(':
                depth += 1
            elif c == ')':
                depth -= 1
                if check_depth is not None and depth == check_depth:
                    check_depth = None
            if not c.isspace():
                last_end = -1
            i += 1
            continue
        line = s.count('\n', 0, i) + 1
        line_end = s.find('\n', i)
        rest = s[i:line_end if line_end >= 0 else n]
        excluded = check_depth is not None or rest.rstrip().endswith('// not a message')
        if last_end >= 0 and found:
            found[-1][1] += text
            found[-1][2] = found[-1][2] or excluded
        else:
            found.append([line, text, excluded])
        last_end = i
    return [(line, text) for line, text, excluded in found if not excluded]


CONVERSION = re.compile(r'%[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|j|z|t|L)?'
                        r'[diouxXfFeEgGcspn%]')
TRIM = ' \t\n:;,.()[]"\''


def words(piece):
    """The words of a piece: blank-separated tokens with two letters or more."""
    return [t for t in piece.split() if len(re.findall(r'[A-Za-z]', t)) >= 2]


def squeeze(text):
    return ' '.join(text.split())


def pieces(text):
    for part in CONVERSION.split(text):
        for line in part.split('\n'):
            for piece in line.split(': '):
                yield squeeze(piece.strip(TRIM))


def source_files(args):
    for a in args:
        if os.path.isdir(a):
            for name in sorted(os.listdir(a)):
                if name.endswith(('.cpp', '.h', '.hpp', '.cc')):
                    yield os.path.join(a, name)
        elif os.path.exists(a):
            yield a

# ---- manual page ---------------------------------------------------------


ROFF_NAMED = {'dq': '"', 'aq': "'", 'em': '--', 'en': '-', 'bu': '*',
              'lq': '"', 'rq': '"', 'oq': "'", 'cq': "'", 'ti': '~', 'ha': '^'}


def roff_args(rest):
    """The arguments of a macro line, as roff splits them."""
    args, i = [], 0
    while i < len(rest):
        if rest[i] in ' \t':
            i += 1
            continue
        if rest[i] == '"':
            j, arg = i + 1, []
            while j < len(rest):
                if rest[j] == '"':
                    if rest[j + 1:j + 2] == '"':
                        arg.append('"')
                        j += 2
                        continue
                    break
                if rest[j] == '\\' and j + 1 < len(rest):
                    arg.append(rest[j:j + 2])
                    j += 2
                    continue
                arg.append(rest[j])
                j += 1
            args.append(''.join(arg))
            i = j + 1
        else:
            j = i
            while j < len(rest) and rest[j] not in ' \t':
                j += 2 if rest[j] == '\\' else 1
            args.append(rest[i:j])
            i = j
    return args


def runs(text, font):
    """Splits roff text with inline font changes into (font, plain text)
    runs, font being 'B', 'I' or 'R'."""
    out, cur, i = [], [], 0
    previous = font
    while i < len(text):
        c = text[i]
        if c != '\\' or i + 1 >= len(text):
            cur.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == 'f':
            if cur:
                out.append((font, ''.join(cur)))
                cur = []
            if text[i + 2] == '(':
                name, i = text[i + 3:i + 5], i + 5
            elif text[i + 2] == '[':
                k = text.index(']', i)
                name, i = text[i + 3:k], k + 1
            else:
                name, i = text[i + 2], i + 3
            name = {'P': previous, 'CW': 'R'}.get(name, name)
            previous, font = font, name if name in 'BIR' else 'R'
        elif n == '(':
            cur.append(ROFF_NAMED.get(text[i + 2:i + 4], ''))
            i += 4
        elif n == '[':
            k = text.index(']', i)
            cur.append(ROFF_NAMED.get(text[i + 2:k], ''))
            i = k + 1
        elif n in '-e\\':
            cur.append('\\' if n in 'e\\' else '-')
            i += 2
        elif n in '&|^c':
            i += 2
        elif n in ' ~0':
            cur.append(' ')
            i += 2
        else:
            cur.append(n)
            i += 2
    if cur:
        out.append((font, ''.join(cur)))
    return out


ALTERNATING = {name: name for name in ('BI', 'IB', 'BR', 'RB', 'IR', 'RI')}
SINGLE = {'B': 'B', 'I': 'I', 'SM': 'R', 'SB': 'B'}


def line_runs(line):
    """The (font, text) runs of one page line, as it renders."""
    if line.startswith(('.', "'")):
        m = re.match(r"[.'](\S+)\s*(.*)", line)
        if not m:
            return []
        name, rest = m.group(1), m.group(2)
        if name in ALTERNATING:
            fonts = ALTERNATING[name]
            out = []
            for k, arg in enumerate(roff_args(rest)):
                out += runs(arg, fonts[k % 2])
            return out
        if name in SINGLE:
            return runs(' '.join(roff_args(rest)), SINGLE[name])
        if name in ('SH', 'SS'):
            return runs(' '.join(roff_args(rest)), 'R')
        # Other requests and macros (.TP, .PP, .RS, .EX, comments) print no text.
        return []
    return runs(line, 'R')


def read_page(path):
    lines = open(path, encoding='utf-8').read().split('\n')
    # Continuation lines (ending in a backslash) are one line to roff.
    joined, cur = [], ''
    for line in lines:
        if line.endswith('\\') and not line.endswith('\\\\'):
            cur += line[:-1]
            continue
        joined.append(cur + line)
        cur = ''
    text = []
    tags = []           # (line number, runs) of each message in DIAGNOSTICS
    section = None
    tag_next = False
    for number, line in enumerate(joined, 1):
        if line.startswith('.\\"'):
            continue
        m = re.match(r'\.SH\s+(.*)', line)
        if m:
            section = m.group(1).strip('"')
        r = line_runs(line)
        text.append(''.join(t for _, t in r))
        if tag_next and section == 'DIAGNOSTICS':
            tags.append((number, r))
        tag_next = bool(re.match(r'\.(TP|TQ)\b', line))
    return squeeze(' '.join(text)), tags

# ---- the comparison ------------------------------------------------------


def covered(piece, lits):
    """Whether piece (no blanks) is inside one literal, or the end of one
    literal, whole literals, and the start of another."""
    if any(piece in l for l in lits):
        return True
    memo = {}

    def rest_ok(k):
        # piece[k:] must be whole literals and then the start of one.
        if k == len(piece):
            return True
        if k in memo:
            return memo[k]
        memo[k] = False
        tail = piece[k:]
        for l in lits:
            if not l:
                continue
            if l.startswith(tail) or (tail.startswith(l) and rest_ok(k + len(l))):
                memo[k] = True
                break
        return memo[k]

    for l in lits:
        for k in range(len(l)):
            end = l[k:]
            if piece.startswith(end) and rest_ok(len(end)):
                return True
    return False


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    page, sources = argv[1], argv[2:]
    text, tags = read_page(page)
    problems = []

    lits = []
    for f in source_files(sources):
        for line, lit in literals(f):
            lits.append((f, line, lit))
    if not lits:
        problems.append('no string literal found in ' + ' '.join(sources))
    if not tags:
        problems.append(page + ': no message listed in DIAGNOSTICS (.TP/.TQ lines)')

    # Source to page.
    for f, line, lit in lits:
        for p in pieces(lit):
            if len(words(p)) >= 2 and p not in text:
                problems.append('%s:%d: "%s" is not in the manual page' % (f, line, p))

    # Page to source.
    nospace = [re.sub(r'\s+', '', part) for _, _, lit in lits for part in CONVERSION.split(lit)]
    for number, r in tags:
        for font, run in r:
            if font == 'I':
                continue
            piece = re.sub(r'\s+', '', run)
            if not re.search(r'[A-Za-z0-9]', piece):
                continue
            # A number in a listed message may be one that the program
            # works out (a record size, a limit) rather than spells.
            if not (covered(piece, nospace) or
                    all(covered(part, nospace) for part in re.split(r'\d+', piece) if part)):
                problems.append('%s:%d: "%s" is printed by no source' % (page, number, run.strip()))

    for p in problems:
        print(p)
    print('%s: %d messages listed, %d literals read, %d problems'
          % (os.path.basename(page), len(tags), len(lits), len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
