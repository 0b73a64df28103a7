#!/usr/bin/env python3
"""Writes the hand-made seed corpus of the reader fuzzer into tests/fuzz_corpus/.

Each seed is a small pitanja_user.dat that stands for one kind of file the reader must take:
the empty file, headers alone, every kind of cut, foreign headers, trailing bytes and texts of
255 bytes. Run it again after changing it; the files are committed.
"""
import os
import struct
import sys

HEADER = b"Lumora Kvizomat USER baza pitanja    "
assert len(HEADER) == 37


def text(b):
    assert len(b) <= 255
    return bytes([len(b)]) + b


def question(*texts):
    texts = list(texts) + [b""] * (9 - len(texts))
    return b"".join(text(t) for t in texts)


def block(questions):
    return struct.pack("<H", len(questions)) + b"".join(questions)


def database(levels, positions=None):
    blocks = [block(l) for l in levels] + [block([])] * (4 - len(levels))
    pos, table = 53, []
    for b in blocks:
        table.append(pos)
        pos += len(b)
    if positions is not None:
        table = positions
    return HEADER + struct.pack("<4i", *table) + b"".join(blocks)


def cp1250(s):
    return s.encode("cp1250")


Q1 = question(cp1250("Koja reka protiče kroz Beograd?"), cp1250("Sava"), cp1250("Drina"),
              cp1250("Tisa"), cp1250("Morava"))
Q2 = question(cp1250("Šta znači reč „čađ”?"), cp1250("garež"), cp1250("žuč"), cp1250("ćuk"),
              cp1250("đak"), cp1250("peti"), cp1250("šesti"), cp1250("sedmi"),
              cp1250("Jezik"))
EMPTY_Q = question()
Q2_FIRST_TWO = text(cp1250("Šta znači reč „čađ”?")) + text(cp1250("garež"))
# Nine texts of 255 bytes each, every byte from 0x80 to 0xFF among them.
LONG_Q = question(*[bytes(0x80 + (i + j) % 128 for j in range(255)) for i in range(9)])
TABLE = struct.pack("<4i", 53, 55, 57, 59)

seeds = {
    "empty": b"",
    "header_cut_short": HEADER[:20],
    "header_only": HEADER,
    "cut_inside_positions": HEADER + TABLE[:7],
    "positions_only": HEADER + TABLE,
    "empty_database": database([]),
    "foreign_user_lowercase": database([[Q1]]).replace(b"USER", b"user", 1),
    "foreign_last_blank": HEADER[:36] + b"\0" + database([[Q1]])[37:],
    "foreign_text": b"Ovo nije baza pitanja.\n" * 3,
    "one_question_cp1250": database([[Q2]]),
    "cut_in_count": HEADER + TABLE + b"\x01",
    "cut_after_level_1": database([[Q1, Q2]])[:53 + len(block([Q1, Q2]))],
    "cut_after_level_3": database([[Q1], [Q2], [EMPTY_Q]])[:-2],
    "cut_in_count_of_level_4": database([[Q1], [], [Q2]])[:-1],
    # The second question of level I ends after its first two texts.
    "cut_between_texts": database([[Q1, Q2]])[:53 + 2 + len(Q1) + len(Q2_FIRST_TWO)],
    "cut_inside_text": database([[Q1]])[:53 + 2 + 10],
    "cut_after_length_byte": database([[Q1]])[:53 + 2 + 1],
    # The last text of level I is one byte short: a reader must not take the byte after the end.
    "cut_one_byte_short": database([[Q1, Q2]])[:53 + 2 + len(Q1) + len(Q2) - 1],
    "count_larger_than_questions": HEADER + TABLE + struct.pack("<H", 5) + Q1 + Q2,
    "count_ffff_few_bytes": HEADER + TABLE + b"\xff\xff" + EMPTY_Q * 3,
    "trailing_bytes": database([[Q1], [], [], [Q2]]) + b"\x07junk after level IV\xff",
    "texts_255_bytes": database([[LONG_Q], [Q1]]),
    "wrong_positions": database([[Q1], [Q2]], positions=[0, -1, 0x7FFFFFFF, 12345]),
    # Several different questions in every level, so that edits in the middle of a level and
    # moves between levels leave neighbours that were read from the file.
    "four_full_levels": database([[Q1, Q2, question(b"x", b"y", b"z", b"w", b"v"), LONG_Q],
                                  [Q2, Q1, Q2], [question(cp1250(f"Pitanje {i}"), b"da", b"ne",
                                                          b"mozda", b"nikad", b"", b"", b"",
                                                          cp1250("Opšte")) for i in range(5)],
                                  [Q1, EMPTY_Q, Q2]]),
    "all_levels_with_empty_texts": database([[EMPTY_Q], [Q1, EMPTY_Q], [Q2], [EMPTY_Q] * 3]),
    "length_byte_zero_everywhere": HEADER + TABLE + struct.pack("<H", 2) + b"\0" * 18 + b"\0" * 6,
}

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz_corpus")
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
print(f"{len(seeds)} seeds written to {os.path.normpath(out)}", file=sys.stderr)
