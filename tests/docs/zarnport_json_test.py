#!/usr/bin/env python3
"""zarnport --format=json against zarncheck's schema and zarnport's own text
output, on the fixture mod (tests/fixtures/zarnport/mod) with and without
--force: each level's object, its "conversion" member aside, validates as a
level of docs/zarncheck.schema.json; "conversion" and "run" hold what
docs/zarnport.md says; the findings are exactly the lines that the text
output prints, and each map named exists.

Usage: zarnport_json_test.py ZARNPORT SOURCE_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zarncheck_json_test import text_lines, validate  # noqa: E402

CONVERSION = {'root': (str, type(None)), 'converted': bool, 'forced': bool, 'map': (str, type(None)),
              'picture': (str, type(None)), 'failures': list}
RUN = ['levels', 'converted', 'notConverted', 'errors', 'warnings', 'status']


def main():
    zarnport, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    schema = json.load(open(os.path.join(source, 'docs', 'zarncheck.schema.json')))
    failed = []
    work = tempfile.mkdtemp()
    try:
        shutil.copytree(os.path.join(source, 'tests', 'fixtures', 'zarnport', 'mod'),
                        os.path.join(work, 'mod'))
        for extra in ([], ['--force']):
            shutil.rmtree(os.path.join(work, 'out'), ignore_errors=True)
            ran = subprocess.run([zarnport, '--format=json'] + extra + ['mod', 'out'], cwd=work,
                                 capture_output=True, timeout=300)
            doc = json.loads(ran.stdout.decode('utf-8'))
            text = subprocess.run([zarnport, '-q'] + extra + ['mod', 'out'], cwd=work,
                                  capture_output=True, timeout=300)
            if set(doc) != {'levels', 'run'}:
                failed.append(f'{extra}: members {sorted(doc)}')
            for level in doc['levels']:
                conversion = level.pop('conversion', None)
                failed += validate(level, schema['$defs']['level'], schema, level['level'])
                if conversion is None or set(conversion) != set(CONVERSION) or any(
                        not isinstance(conversion[k], t) for k, t in CONVERSION.items()):
                    failed.append(f'{level["level"]}: conversion {conversion!r}')
                elif conversion['map'] is not None and \
                        not os.path.isfile(os.path.join(work, conversion['map'])):
                    failed.append(f'{level["level"]}: no map {conversion["map"]}')
            run = doc['run']
            if list(run) != RUN or run['levels'] != len(doc['levels']) or \
                    run['status'] != ran.returncode:
                failed.append(f'{extra}: run {run!r}, status {ran.returncode}')
            if text_lines(doc, True) != text.stdout.decode('utf-8').splitlines():
                failed.append(f'{extra}: the findings differ from the text output')
    finally:
        shutil.rmtree(work)
    for f in failed:
        print(f)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
