#!/usr/bin/env python3
"""Finishes the built page folder: each file's gzip beside it (NAME.gz,
for a server that sends it to a browser that takes gzip, as ./web.sh's
does), files.json with every file's size (the page's progress bar and its
offline copy read it), and a table of the sizes on standard output.
Usage: pack_page.py PAGE_FOLDER"""
import gzip
import json
import os
import sys

folder = sys.argv[1]
names = sorted(n for n in os.listdir(folder)
               if os.path.isfile(os.path.join(folder, n)) and not n.endswith('.gz') and n != 'files.json')
sizes = {}
rows = []
for name in names:
    path = os.path.join(folder, name)
    with open(path, 'rb') as f:
        data = f.read()
    packed = gzip.compress(data, compresslevel=9, mtime=0)
    # Written whole and then renamed, so a server never sends half a file.
    with open(path + '.gz.part', 'wb') as f:
        f.write(packed)
    os.replace(path + '.gz.part', path + '.gz')
    sizes[name] = len(data)
    rows.append((name, len(data), len(packed)))
with open(os.path.join(folder, 'files.json.part'), 'w') as f:
    json.dump(sizes, f, indent=1, sort_keys=True)
os.replace(os.path.join(folder, 'files.json.part'), os.path.join(folder, 'files.json'))

kb = lambda n: f'{n / 1024:.0f} KB'
print(f'The page ({folder}), {len(rows)} files:')
for name, raw, packed in rows:
    print(f'  {name:24} {kb(raw):>8}  gzipped {kb(packed):>8}')
print(f'  {"in all":24} {kb(sum(r[1] for r in rows)):>8}  gzipped {kb(sum(r[2] for r in rows)):>8}')
