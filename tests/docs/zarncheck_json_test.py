#!/usr/bin/env python3
"""zarncheck --format=json against its documented schema and its own text
output: for every golden case (all in one run, so that the document holds
many levels) and for levels made here with bytes that are no valid UTF-8,
a level that cannot be read and a level that stops the reader, the document
validates against docs/zarncheck.schema.json, and it lists exactly the
findings and summaries that the text output prints, line for line. Every
code of the schema is documented in the manual page and docs/zarncheck.md.

Usage: zarncheck_json_test.py ZARNCHECK SOURCE_DIR

The validator is written here for the parts of JSON Schema the schema uses
(type, enum, required, properties, additionalProperties, items, minimum,
oneOf, $ref), so that the test needs no package beyond Python.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

TYPES = {'object': dict, 'array': list, 'string': str, 'boolean': bool, 'null': type(None)}


def validate(value, schema, root, where='$'):
    """The problems of VALUE against SCHEMA, as a list of texts."""
    if '$ref' in schema:
        name = schema['$ref'].removeprefix('#/$defs/')
        return validate(value, root['$defs'][name], root, where)
    if 'oneOf' in schema:
        fits = [s for s in schema['oneOf'] if not validate(value, s, root, where)]
        return [] if len(fits) == 1 else [f'{where}: fits {len(fits)} of oneOf']
    problems = []
    kind = schema.get('type')
    if kind == 'integer':
        if not isinstance(value, int) or isinstance(value, bool):
            return [f'{where}: {value!r} is no integer']
    elif kind is not None and (not isinstance(value, TYPES[kind]) or
                               (kind != 'boolean' and isinstance(value, bool))):
        return [f'{where}: {value!r} is no {kind}']
    if 'enum' in schema and value not in schema['enum']:
        problems.append(f'{where}: {value!r} not in {schema["enum"]}')
    if 'minimum' in schema and value < schema['minimum']:
        problems.append(f'{where}: {value} below {schema["minimum"]}')
    if isinstance(value, dict):
        for key in schema.get('required', []):
            if key not in value:
                problems.append(f'{where}: {key} missing')
        props = schema.get('properties', {})
        extra = schema.get('additionalProperties', True)
        for key, v in value.items():
            if key in props:
                problems += validate(v, props[key], root, f'{where}.{key}')
            elif extra is False:
                problems.append(f'{where}: {key} not allowed')
            elif isinstance(extra, dict):
                problems += validate(v, extra, root, f'{where}.{key}')
    if isinstance(value, list) and 'items' in schema:
        for i, v in enumerate(value):
            problems += validate(v, schema['items'], root, f'{where}[{i}]')
    return problems


def text_lines(doc, quiet):
    """The lines the text output prints for the document's levels."""
    lines = []
    for level in doc['levels']:
        name = level['level']
        for f in level['findings']:
            at = f'{f["line"]}:' if f['line'] > 0 else ''
            lines.append(f'{name}:{at} {f["severity"]}: {f["message"]}')
        s = level['summary']
        if s is None or quiet:
            continue
        head = f'{name}: {s["errors"]} errors, {s["warnings"]} warnings; '
        if s['readWhole']:
            lines.append(head + f'{s["tiles"]} tiles, {s["textures"]} textures, {s["doors"]} doors')
        else:
            lines.append(head + f'not read to its end (the reader stops at line {s["stopLine"]}): '
                         f'{s["tiles"]} tiles, {s["textures"]} textures before it')
    return lines


def run(zarncheck, args, cwd):
    return subprocess.run([zarncheck] + args, cwd=cwd, capture_output=True, timeout=300)


def main():
    zarncheck, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    schema = json.load(open(os.path.join(source, 'docs', 'zarncheck.schema.json')))
    failed = []
    codes = schema['$defs']['finding']['properties']['code']['enum']
    manual = open(os.path.join(source, 'man', 'zarncheck.1.in'), encoding='utf-8').read()
    notes = open(os.path.join(source, 'docs', 'zarncheck.md'), encoding='utf-8').read()
    for code in codes:
        if code.replace('-', '\\-') not in manual or f'`{code}`' not in notes:
            failed.append(f'code {code} is not documented in both places')

    work = tempfile.mkdtemp()
    try:
        os.symlink(os.path.join(source, 'tests', 'fixtures', 'images'), os.path.join(work, 'img'))
        runs = []
        cases = os.path.join(source, 'tests', 'cases')
        golden = []
        for name in sorted(os.listdir(cases)):
            level = os.path.join(cases, name, 'level.qmt')
            if os.path.isfile(level):
                shutil.copy(level, os.path.join(work, name + '.qmt'))
                golden.append(name + '.qmt')
        runs.append(golden)
        header = b'Odd\nbytes\n64\n64\n*NO_MUSIC\n*NO_BACKGROUND\n'
        made = {
            # A texture name with a byte that is no UTF-8, a control byte,
            # a tab and a quote; a name in UTF-8; CR LF line ends.
            'odd_bytes.qmt': (header + b'4\nimg\\caf\xe9\x01\t"x.png\nimg\\\xc3\xa9t\xc3\xa9.png\n'
                              b'img\\missing\xed\xa0\x80.png\n39\n0\n8\n8\n').replace(b'\n', b'\r\n'),
            # The reader stops in the second record.
            'stops.qmt': header + b'1\n39\n0\n8\n8\n1\nwall\n',
            # A level name of control bytes and no UTF-8, cut by the map.
            'name\x7f.qmt': b'\x1b[31m' + b'\xff' * 70 + b'\nd\n64\n64\n*NO_MUSIC\n*NO_BACKGROUND\n1\n',
        }
        for name, data in made.items():
            with open(os.path.join(work, name), 'wb') as f:
                f.write(data)
        runs.append(sorted(made) + ['absent.qmt'])
        runs.append(['stops.qmt'])
        for levels in runs:
            for quiet in ([], ['-q']):
                text = run(zarncheck, quiet + levels, work)
                as_json = run(zarncheck, quiet + ['--format=json'] + levels, work)
                what = ' '.join(quiet + levels[:3]) + (' ...' if len(levels) > 3 else '')
                if as_json.returncode != text.returncode or as_json.stderr != text.stderr:
                    failed.append(f'{what}: status or standard error differ')
                try:
                    doc = json.loads(as_json.stdout.decode('utf-8'))
                except (UnicodeDecodeError, json.JSONDecodeError) as e:
                    failed.append(f'{what}: no JSON document: {e}')
                    continue
                failed += [f'{what}: {p}' for p in validate(doc, schema, schema)]
                shown = [''.join(f'\\x{ord(c):02x}' if (ord(c) < 32 and c != '\t') or c == '\x7f'
                                 else c for c in name) for name in levels]
                if [level['level'] for level in doc['levels']] != shown:
                    failed.append(f'{what}: levels {[l["level"] for l in doc["levels"]]}')
                # The text as the JSON shows it: bytes that are no UTF-8 as \xNN.
                want = text.stdout.decode('utf-8', errors='backslashreplace').splitlines()
                got = text_lines(doc, quiet)
                if got != want:
                    failed.append(f'{what}: findings differ from the text output:\n' +
                                  '\n'.join(f'  json {g!r}\n  text {w!r}' for g, w in zip(got, want)
                                            if g != w)[:2000] + f'\n  ({len(got)} against {len(want)} lines)')
        # Each golden case has findings of its own, with codes and tiles.
        doc = json.loads(run(zarncheck, ['--format', 'json'] + golden, work).stdout)
        tiles = sum(1 for l in doc['levels'] for f in l['findings'] if f['tile'] is not None)
        if tiles == 0:
            failed.append('no finding of the golden cases names its tile')
        odd = json.loads(run(zarncheck, ['--format=json', 'odd_bytes.qmt'], work).stdout)
        paths = [f['values'].get('path') for f in odd['levels'][0]['findings']]
        for path in ['img/caf\\xe9\\x01\t"x.png', 'img/\u00e9t\u00e9.png', 'img/missing\\xed\\xa0\\x80.png']:
            if path not in paths:
                failed.append(f'odd_bytes.qmt: no finding with the path {path!r}: {paths}')
    finally:
        shutil.rmtree(work)
    for f in failed:
        print(f)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
