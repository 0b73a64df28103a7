#!/usr/bin/env python3
"""Writes the hand-made seed corpus of the journal fuzzer into tests/fuzz_journal_corpus/.

Each seed is a small pitanja_user.dat.izmene that stands for one kind of record file the reader
must take: every kind of change, every kind an undo writes, the two marks, a torn last record, a damaged one in the middle,
texts over what a command writes, and records that do not fit the database. Run it again after
changing it; the files are committed.
"""
import os
import struct
import sys
import zlib

MAGIC = b"KVIZIZM1"


def crc(b):
    return zlib.crc32(b) & 0xFFFFFFFF


def header(inode=1234, size=61, when=1790000000):
    h = MAGIC + struct.pack("<QQqqII", 0x801, inode, size, 1790000000, 5, 0)
    h += struct.pack("<qI", when, 0)
    return h + struct.pack("<I", crc(h))


def framed(payload):
    body = struct.pack("<I", len(payload)) + payload
    return body + struct.pack("<I", crc(body))


def record(kind, level, index, texts=(), target=0):
    p = bytes([kind, level, target, 0]) + struct.pack("<I", index)
    for t in texts:
        p += struct.pack("<H", len(t)) + t
    return framed(p)


def nine(q):
    return [q, q + b" o", b"a", b"b", b"c", b"", b"", b"", b"kat"]


def saved_mark(inode=99, size=200):
    p = bytes([7, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<QQqqII", 0x801, inode, size, 1790000100, 7, 0)
    return framed(p)


def dropped_mark():
    return framed(bytes([8, 0, 0, 0, 0, 0, 0, 0]))


EVERY_KIND = (record(1, 1, 3, nine(b"novo")) + record(2, 2, 0, nine(b"izmenjeno"))
              + record(3, 3, 1, [b"Istorija"]) + record(4, 4, 2) + record(5, 2, 0)
              + record(6, 1, 0, target=3))

# What undos write: a deleted question put back, a change's texts put back (a file's question
# without its answer), a moved question moved back, a deleted level given back by naming its
# delete, and a level given back from parts written out (the second part of a group left without
# its closing record, as a cut write leaves it, then a later command).
UNDO_KINDS = (record(4, 1, 1) + record(9, 1, 1, nine(b"vraceno"))
              + record(10, 1, 0, [b"staro", b"", b"a", b"b", b"c", b"", b"", b"", b""])
              + record(6, 4, 0, target=2) + record(11, 4, 0, target=2)
              + record(5, 4, 0) + record(12, 4, 2))
PARTS = (record(5, 4, 0) + record(13, 4, 0, nine(b"prvi") + nine(b"drugi")) + record(14, 4, 2)
         + record(13, 2, 0, nine(b"napusten")) + record(4, 1, 0))

SEEDS = {
    "empty": b"",
    "header_only": header(),
    "cut_in_header": header()[:30],
    "every_kind": header() + EVERY_KIND,
    "torn_last_record": header() + EVERY_KIND + record(4, 1, 0)[:7],
    "damaged_in_the_middle": header() + record(4, 1, 0) + record(4, 2, 0)[:-1] + b"\x00"
    + record(4, 3, 0),
    "saved_mark_then_more": header() + record(4, 1, 0) + saved_mark() + record(5, 4, 0),
    "dropped_mark": header() + record(4, 1, 0) + record(4, 2, 0) + dropped_mark(),
    "text_of_300_bytes": header() + record(1, 1, 3, nine(b"q" * 300)),
    "change_of_long_texts": header() + record(2, 4, 1, [b"x" * 2000] * 9),
    "category_of_256_bytes": header() + record(3, 2, 0, [b"k" * 256]),
    "new_without_answer": header() + record(1, 2, 3, [b"p", b"", b"a", b"b", b"c", b"", b"", b"", b""]),
    "delete_past_the_end": header() + record(4, 3, 7),
    "move_to_its_own_level": header() + record(6, 2, 0, target=2),
    "unknown_kind": header() + record(200, 1, 0),
    "undo_kinds": header() + UNDO_KINDS,
    "level_from_parts": header() + PARTS,
    "level_given_back_with_another_count": header() + record(5, 4, 0) + record(12, 4, 2),
    "part_out_of_order": header() + record(5, 4, 0) + record(13, 4, 1, nine(b"x")) + record(14, 4, 1),
}


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                       "fuzz_journal_corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds written to {os.path.normpath(out)}", file=sys.stderr)


if __name__ == "__main__":
    main()
