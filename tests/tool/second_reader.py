#!/usr/bin/python3
# The tool's .xlsx read by readers other than its own: openpyxl (the reader most programs that
# make or check sheets are built on) and, where it is installed, Gnumeric's ssconvert, which places
# a cell by its reference alone and so opens a sheet without references as an empty one. Each must
# see every row the tool wrote, byte for byte, for the texts a spreadsheet most likes to change and
# for every byte a text may hold at every length.
#
#   second_reader.py WORKBOOK_PROBE WORKDIR [PER_LEVEL]
#
# Exits 0 when every reader saw every row as written; 77 (skipped) when openpyxl is missing.
import json
import os
import re
import shutil
import subprocess
import sys

try:
    import openpyxl
except ImportError:
    print("openpyxl is not installed (Debian: python3-openpyxl)")
    sys.exit(77)

probe, work = sys.argv[1], sys.argv[2]
per_level = sys.argv[3] if len(sys.argv) > 3 else "300"
os.makedirs(work, exist_ok=True)


def run(*args):
    subprocess.run([probe, *args], check=True)


# openpyxl leaves the "_xHHHH_" form of a character XML cannot hold as it stands in an inline
# string, where Excel reads the character: the form is taken back here, as Excel takes it.
ESCAPED = re.compile(r"_x([0-9A-Fa-f]{4})_")


def unescaped(value):
    if not isinstance(value, str):
        return value
    return ESCAPED.sub(lambda m: chr(int(m.group(1), 16)), value)


def rows_of(path):
    book = openpyxl.load_workbook(path, read_only=True)
    rows = []
    for sheet in book.worksheets:
        for values in sheet.iter_rows(values_only=True):
            cells = ["" if v is None else unescaped(v) for v in values]
            while cells and cells[-1] == "":
                cells.pop()
            if cells:
                rows.append(cells)
    return rows


failed = False
for name, extra in (("awkward", []), ("full", [per_level])):
    db = os.path.join(work, name + ".dat")
    book = os.path.join(work, name + ".xlsx")
    want_path = os.path.join(work, name + ".json")
    run("database", name, db, *extra)
    run("write", db, book)
    run("expect", db, want_path)
    with open(want_path, encoding="utf-8") as f:
        want = json.load(f)

    got = rows_of(book)
    differ = [i for i in range(min(len(got), len(want))) if got[i] != want[i]]
    if len(got) != len(want) or differ:
        failed = True
        print(f"openpyxl, {name}.xlsx: {len(got)} rows read, {len(want)} written, "
              f"{len(differ)} differ")
        for i in differ[:5]:
            print(f"  row {i + 1}: read {got[i]!r}\n          written {want[i]!r}")
    else:
        print(f"openpyxl, {name}.xlsx: {len(got)} rows, every one as written")

    ssconvert = shutil.which("ssconvert")
    if ssconvert:
        # Gnumeric's own .xlsx of what it read, compared by the tool's reader with the database.
        saved = os.path.join(work, name + ".gnumeric.xlsx")
        done = subprocess.run([ssconvert, "--export-type=Gnumeric_Excel:xlsx2", book, saved],
                              capture_output=True, text=True)
        if done.returncode != 0 or not os.path.exists(saved):
            failed = True
            print(f"ssconvert, {name}.xlsx: not converted\n{done.stderr}")
        elif subprocess.run([probe, "compare", db, saved]).returncode != 0:
            failed = True
            print(f"ssconvert, {name}.xlsx: rows differ (above)")
        else:
            print(f"ssconvert, {name}.xlsx: every row as written")

sys.exit(1 if failed else 0)
