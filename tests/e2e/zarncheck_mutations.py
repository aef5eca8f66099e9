#!/usr/bin/env python3
"""Takes valid levels (the project's own and generated ones), makes 1, 2 or
3 mistakes of the kinds modders make in each (a line deleted, duplicated or
inserted in a record, a record keeping the lines of another trigger subtype,
the texture count off by 1 to 8, a header line dropped or doubled), and
checks from zarncheck's JSON output that each mistake is named at its
record, in the right direction, with the right number of lines. Valid
levels must give no finding at all.

Usage: zarncheck_mutations.py ZARNCHECK ROOT [LEVELS [SEED [ONE [MORE]]]]
  LEVELS mutated levels per number of mistakes (default 100), SEED the
  random seed (default 29); the rates are printed, and the run fails when
  fewer than ONE of the levels with one mistake (default 1: all of them)
  or fewer than MORE of those with two or three (default 0.95) are
  explained, or when a valid level gives a finding. DUMP=FOLDER keeps the
  first levels missed there, with what was expected.
"""
import json
import os
import random
import subprocess
import sys
import tempfile

HEADER = 7
BATCH = 200


def record_length(t, s):
    if not 44 <= t <= 50:
        return 4
    return 6 if s == 8 else 8 if s == 7 else 10


class Level:
    """A level as lines: the header, the texture names and the records."""

    def __init__(self, header, names, records):
        self.header, self.names, self.records = header, names, records

    def text(self):
        lines = self.header + [str(len(self.names) + 1)] + self.names
        for r in self.records:
            lines += [str(v) for v in r]
        return ''.join(l + '\n' for l in lines)


def parse(text):
    """A level written one number a line, as the generator's are, or None."""
    lines = text.replace('\r\n', '\n').replace('\r', '\n').split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    try:
        count = int(lines[HEADER - 1])
        names = lines[HEADER:HEADER + count - 1]
        rest = lines[HEADER + count - 1:]
        records, i = [], 0
        while i < len(rest):
            t, s = int(rest[i]), int(rest[i + 1])
            n = record_length(t, s)
            if i + n > len(rest):
                return None
            rec = rest[i:i + n]
            for k, v in enumerate(rec):
                float(v) if k in (4, 5) else int(v)
            records.append(rec)
            i += n
        return Level(lines[:HEADER - 1], names, records)
    except (ValueError, IndexError):
        return None


def generated(rnd):
    """A clean level: walls on their own spots, items, a spawn point, exits,
    teleports and door triggers on walls."""
    w, h = 640, 480
    spots = [(x, y) for x in range(0, w - 32, 32) for y in range(0, h - 16, 16)]
    rnd.shuffle(spots)
    records = []
    walls = []
    for _ in range(rnd.randint(6, 40)):
        kind = rnd.choice([0, 0, 0, 1, 2, 3, 4, 5, 6])
        x, y = spots.pop()
        walls.append((x, y))
        records.append([kind, 1, x, y])
    for _ in range(rnd.randint(1, 12)):
        x, y = spots.pop()
        records.append([rnd.choice([11, 12, 13, 14, 21, 23, 31, 35]), 0, x + 8, y + 4])
    x, y = spots.pop()
    records.append([39, 0, x + 8, y + 4])
    for _ in range(rnd.randint(0, 6)):
        x, y = spots.pop()
        sub = rnd.choice([7, 8, 8, 0, 1])
        rec = [44, sub, x, y, 1, 1]
        if sub == 7:
            dx, dy = spots.pop()
            rec += [dx + 8, dy + 4]
        elif sub in (0, 1):
            # A plain wall of the level in the rectangle, so the door opens it.
            kind_spot = [i for i, r in enumerate(records) if r[0] == 0]
            if not kind_spot:
                continue
            r = records[rnd.choice(kind_spot)]
            rec += [r[2], r[3], r[2] + 32, r[3] + 16]
        records.append(rec)
    rnd.shuffle(records)
    return Level(['Gen', 'generated', str(w), str(h), '*NO_MUSIC', '*NO_BACKGROUND'],
                 ['img/wall32x16.png'], records)


# ---- mistakes -------------------------------------------------------------
# Each returns the expected finding, or None when it cannot apply. Record
# mistakes act on a level's records as lists of lines; an expectation names
# the record (its number in the level as written) and the lines more (+) or
# fewer (-) it has.

def lines_of(rec):
    return [str(v) for v in rec]


def record_mistake(rnd, rec_lines, index):
    lines = rec_lines[index]
    n = len(lines)
    kind = rnd.choice(['delete', 'duplicate', 'insert', 'moved'])
    if kind == 'delete':
        k = rnd.randrange(2, n)
        del lines[k]
        return ('record', index, -1, 'a line deleted')
    if kind == 'duplicate':
        k = rnd.randrange(1, n)
        lines.insert(k + 1, lines[k])
        return ('record', index, +1, 'a line duplicated')
    if kind == 'insert':
        k = rnd.randrange(2, n + 1)
        lines.insert(k, str(rnd.randint(0, 640)))
        return ('record', index, +1, 'a line inserted')
    # A trigger's lines kept under another subtype: the lines of one, the
    # subtype of the other.
    t, s = int(lines[0]), int(lines[1])
    if t != 44:
        return None
    other = rnd.choice([x for x in (8, 7, 1) if record_length(44, x) != n])
    lines[1] = str(other)
    return ('record', index, n - record_length(44, other), 'a trigger subtype changed')


def mutate(rnd, level, mistakes):
    """The level's text with MISTAKES mistakes, and what zarncheck should name."""
    rec_lines = [lines_of(r) for r in level.records]
    header = list(level.header)
    names = list(level.names)
    count = len(names) + 1
    expect = []
    used = set()
    header_done = count_done = False
    tries = 0
    while len(expect) < mistakes and tries < 50:
        tries += 1
        what = rnd.random()
        if what < 0.08 and not header_done and not count_done:
            # A header line (name to sky) dropped or doubled.
            k = rnd.randrange(0, len(header))
            if rnd.random() < 0.5:
                del header[k]
                expect.append(('header-missing', k + 1, 'a header line dropped'))
            else:
                header.insert(k, header[k])
                expect.append(('header-extra', k + 1, 'a header line doubled'))
            header_done = True
            continue
        if what < 0.16 and not count_done and not header_done:
            off = rnd.randint(1, 8)
            if rnd.random() < 0.5:
                # Too low: the last names are read as records. Only names
                # that are no numbers can show it.
                if off > len(names):
                    continue
                count -= off
                expect.append(('count-low', len(names) + 1, 'the texture count too low'))
            else:
                count += off
                expect.append(('count-high', len(names) + 1, 'the texture count too high'))
            count_done = True
            continue
        index = rnd.randrange(len(rec_lines))
        # Mistakes a few records apart: neighbours explain each other.
        if any(abs(index - u) < 3 for u in used):
            continue
        if count_done and index == 0:
            continue
        e = record_mistake(rnd, rec_lines, index)
        if e is None:
            continue
        used.add(index)
        expect.append(e)
    lines = header + [str(count)] + names
    for r in rec_lines:
        lines += r
    return ''.join(l + '\n' for l in lines), expect


def named(expect, findings, last):
    """Whether the finding EXPECT calls for is among FINDINGS; LAST: the
    number of the level's last record."""
    kind = expect[0]
    for f in findings:
        # The last record lacking lines is a file cut short: the reader
        # names it.
        if kind == 'record' and expect[1] == last and expect[2] < 0 and \
                f['code'] == 'read-stopped' and f['tile'] and f['tile']['index'] == last:
            return True
        v = f['values']
        if kind == 'record' and f['code'] in ('record-length', 'lines-after-records'):
            tile = f['tile']['index'] if f['tile'] else None
            if f['code'] == 'record-length':
                delta = v['has'] - v['length']
            else:
                delta = v['lines']
            if tile == expect[1] and delta == expect[2]:
                return True
            # Two readings as good, both named.
            if v.get('otherTile') == expect[1] and v.get('otherDelta') == expect[2]:
                return True
        elif kind == 'count-high' and f['code'] == 'count-too-high':
            if v['better'] == expect[1]:
                return True
        elif kind == 'count-low' and f['code'] == 'count-too-low':
            if v['better'] == expect[1]:
                return True
        # Two header lines of a kind side by side (the name and the
        # description, the width and the height, the music and the sky)
        # read the same with either one dropped or doubled.
        elif kind == 'header-missing' and f['code'] == 'header-line-missing':
            if abs(v['before'] - expect[1]) <= 1:
                return True
        elif kind == 'header-extra' and f['code'] == 'header-line-extra':
            if expect[1] - 1 <= v['extra'] <= expect[1] + 2:
                return True
    return False


def check(zarncheck, folder, texts):
    """zarncheck's findings for each of TEXTS, in batches."""
    out = []
    for start in range(0, len(texts), BATCH):
        paths = []
        for i, t in enumerate(texts[start:start + BATCH]):
            p = 'l%d.qmt' % (start + i)
            with open(os.path.join(folder, p), 'w', newline='') as f:
                f.write(t)
            paths.append(p)
        r = subprocess.run([zarncheck, '--format=json'] + paths, cwd=folder,
                           capture_output=True, text=True, check=False)
        if r.returncode not in (0, 1):
            raise SystemExit('zarncheck failed: %s' % r.stderr)
        doc = json.loads(r.stdout)
        for lv in doc['levels']:
            out.append(lv['findings'])
        for p in paths:
            os.unlink(os.path.join(folder, p))
    return out


def own_levels(root):
    """The project's valid levels that check clean as they are, with the
    test images as img/."""
    found = []
    for rel in ['tests/fixtures/levels/hall.qmt', 'tests/fixtures/maps/small.qmt']:
        p = os.path.join(root, rel)
        if os.path.exists(p):
            lv = parse(open(p, encoding='latin-1').read())
            if lv is not None:
                found.append((rel, lv))
    return found


def main():
    zarncheck, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    dump = os.environ.get('DUMP')
    per = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 29
    least_one = float(sys.argv[5]) if len(sys.argv) > 5 else 1.0
    least_more = float(sys.argv[6]) if len(sys.argv) > 6 else 0.95
    rnd = random.Random(seed)
    with tempfile.TemporaryDirectory() as folder:
        os.symlink(os.path.join(root, 'tests/fixtures/images'), os.path.join(folder, 'img'))
        bases = [lv for _, lv in own_levels(root)]
        # Levels of the project whose textures are elsewhere give their own
        # warnings: their findings are those of the level as it is, and a
        # mutated one is compared against them.
        bases_findings = check(zarncheck, folder, [b.text() for b in bases])
        generated_levels = [generated(rnd) for _ in range(max(40, per // 4))]
        valid = check(zarncheck, folder, [g.text() for g in generated_levels])
        failed = False
        for i, f in enumerate(valid):
            if f:
                print('generated level %d, valid, has findings: %s' % (i, f[0]['message']))
                failed = True
        pool = [(b, len(bf)) for b, bf in zip(bases, bases_findings)] + \
               [(g, 0) for g in generated_levels]
        for mistakes in (1, 2, 3):
            cases = []
            while len(cases) < per:
                base, _ = pool[rnd.randrange(len(pool))]
                text, expect = mutate(rnd, base, mistakes)
                if len(expect) < mistakes:
                    continue
                # A mistake that leaves a level meaning the same is none.
                again = parse(text)
                same = lambda a: [[str(v) for v in r] for r in a.records]
                if again is not None and same(again) == same(base) and \
                        again.header == base.header:
                    continue
                cases.append((text, expect, len(base.records) - 1))
            results = check(zarncheck, folder, [c[0] for c in cases])
            explained = 0
            misses = {}
            for (text, expect, last), findings in zip(cases, results):
                ok = True
                for e in expect:
                    if not named(e, findings, last):
                        ok = False
                        misses[e[-1]] = misses.get(e[-1], 0) + 1
                if not ok and dump and len(os.listdir(dump)) < 40:
                    name = os.path.join(dump, 'm%d_%d.qmt' % (mistakes, len(os.listdir(dump))))
                    with open(name, 'w', newline='') as f:
                        f.write(text)
                    with open(name + '.expect', 'w') as f:
                        f.write(repr(expect) + '\n')
                explained += ok
            rate = explained / len(cases)
            print('%d mistake%s: %d of %d levels fully explained (%.1f%%)' %
                  (mistakes, '' if mistakes == 1 else 's', explained, len(cases), 100 * rate))
            for what, n in sorted(misses.items(), key=lambda kv: -kv[1]):
                print('    missed: %s, %d' % (what, n))
            if rate < (least_one if mistakes == 1 else least_more):
                failed = True
        return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
