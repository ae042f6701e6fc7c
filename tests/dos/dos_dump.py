"""Reads the files the DOS test helpers write: DUMP's machine state and
RECORD's exit code and tick count."""

import re
from dataclasses import dataclass

COLUMNS, ROWS = 80, 25


@dataclass
class Dump:
    text: bytes  # 4000 bytes: character, attribute per cell
    dac: list  # 256 (red, green, blue) triples
    cursor_column: int  # from 1
    cursor_row: int  # from 1
    cursor_start: int  # as the BIOS holds them
    cursor_end: int
    crtc_cursor_start: int
    crtc_cursor_end: int
    video_mode: int
    screen_rows: int  # as the BIOS data area holds them
    vectors: list  # 256 (segment, offset) pairs
    keys_waiting: bool  # anything in the BIOS keyboard buffer
    keys_left: int  # how many keystrokes the buffer holds

    def cursor_visible(self):
        # The CRTC shows no cursor with its disable bit set, nor when the
        # start line lies below the end line (DOSBox's BIOS hides it that way).
        start, end = self.crtc_cursor_start, self.crtc_cursor_end
        return not (start & 0x20) and (start & 0x1F) <= (end & 0x1F)

    def screen(self):
        """The screen as the hosted tests' fixtures show it: 25 rows of
        characters between bars, 25 rows of attributes in hex, the cursor."""
        lines = []
        for row in range(ROWS):
            cells = self.text[row * COLUMNS * 2 : (row + 1) * COLUMNS * 2]
            lines.append("|" + cells[0::2].decode("cp437") + "|")
        for row in range(ROWS):
            cells = self.text[row * COLUMNS * 2 : (row + 1) * COLUMNS * 2]
            lines.append("".join(f"{a:02X}" for a in cells[1::2]))
        lines.append(
            f"cursor {self.cursor_column} {self.cursor_row} "
            f"{'visible' if self.cursor_visible() else 'hidden'} "
            f"{self.cursor_start:02X} {self.cursor_end:02X}"
        )
        return "\n".join(lines) + "\n"


def read_dump(path):
    data = open(path, "rb").read()
    assert len(data) == 5804, f"{path}: {len(data)} bytes, not a dump"
    dac = [tuple(data[4000 + 3 * i : 4003 + 3 * i]) for i in range(256)]
    vectors = []
    for n in range(256):
        at = 4776 + 4 * n
        offset = data[at] | data[at + 1] << 8
        segment = data[at + 2] | data[at + 3] << 8
        vectors.append((segment, offset))
    return Dump(
        text=data[:4000],
        dac=dac,
        cursor_column=data[4768] + 1,
        cursor_row=data[4769] + 1,
        cursor_end=data[4770],
        cursor_start=data[4771],
        crtc_cursor_start=data[4772],
        crtc_cursor_end=data[4773],
        video_mode=data[4774],
        screen_rows=data[4775] + 1,
        vectors=vectors,
        keys_waiting=data[5800:5802] != data[5802:5804],
        keys_left=((data[5802] | data[5803] << 8) - (data[5800] | data[5801] << 8)) % 32 // 2,
    )


def snapshot_screen(path):
    """SNAPSHOT's file in the fixtures' form, its last line the cursor and the
    video mode."""
    data = open(path, "rb").read()
    assert len(data) == 4012, f"{path}: {len(data)} bytes, not a snapshot"
    lines = [
        "|" + data[row * COLUMNS * 2 : (row + 1) * COLUMNS * 2 : 2].decode("cp437") + "|"
        for row in range(ROWS)
    ]
    lines += [data[row * COLUMNS * 2 + 1 : (row + 1) * COLUMNS * 2 : 2].hex().upper() for row in range(ROWS)]
    lines.append(f"cursor {data[4000] + 1} {data[4001] + 1} mode {data[4002]:02X}")
    return "\n".join(lines) + "\n"


def snapshot_vectors(path):
    """Vectors 1Bh and 23h from SNAPSHOT's file, each (segment, offset)."""
    data = open(path, "rb").read()
    words = [data[4004 + 2 * i] | data[4005 + 2 * i] << 8 for i in range(4)]
    return (words[1], words[0]), (words[3], words[2])


def read_record(path):
    """(exit code, BIOS ticks) from RECORD's line."""
    match = re.fullmatch(r"exit (\d+) ticks (\d+)\s*", open(path).read())
    assert match, f"{path}: no record line"
    return int(match[1]), int(match[2])


def read_fixture(path):
    """A screen fixture without its '#' comment lines."""
    return "".join(line for line in open(path) if not line.startswith("#"))
