"""What a terminal shows, read cell by cell: from the framebuffer a private
Xvfb keeps in a file (-fbdir: the screen itself, mapped, so a read is a
screenshot with no round trip to the server), or from xterm.js's buffer.

Both give Screen-like objects with cell(row, column) -> (background,
foreground) as (r, g, b) tuples, rows and columns from 1.
"""
import struct


def widen(six):
    """A 6-bit DAC value as the 8-bit one a terminal is sent."""
    return (six << 2) | (six >> 4)


def near(a, b, tolerance=8):
    return a is not None and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def distance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b))


class Framebuffer:
    """The XWD file Xvfb writes its screen into. Its header is big-endian
    whatever the machine; the pixels are in the server's byte order."""

    def __init__(self, path):
        self.path = path

    def grab(self):
        data = open(self.path, "rb").read()
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks, colours = fields[14:17], fields[19]
        if bits_per_pixel != 32:
            raise RuntimeError("framebuffer at %d bits a pixel" % bits_per_pixel)
        start = header_size + 12 * colours
        return Image(data[start:start + bytes_per_line * height], width, height, bytes_per_line,
                     "<" if byte_order == 0 else ">", masks)


class Image:
    def __init__(self, pixels, width, height, stride, order, masks):
        self.pixels, self.width, self.height, self.stride = pixels, width, height, stride
        self.order, self.shifts = order, [(m, (m & -m).bit_length() - 1) for m in masks]

    def pixel(self, x, y):
        (value,) = struct.unpack_from(self.order + "I", self.pixels, y * self.stride + 4 * x)
        return tuple((value & mask) >> shift for mask, shift in self.shifts)

    def changed_box(self, other):
        """The smallest rectangle holding every pixel that differs between
        two grabs: (left, top, right, bottom), exclusive ends; None if none."""
        rows = [y for y in range(self.height) if self.row(y) != other.row(y)]
        if not rows:
            return None
        left, right = self.width, 0
        for y in rows:
            a, b = self.row(y), other.row(y)
            first = next(i for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4])
            last = next(i for i in range(len(a) - 4, -1, -4) if a[i:i + 4] != b[i:i + 4])
            left, right = min(left, first // 4), max(right, last // 4 + 1)
        return left, rows[0], right, rows[-1] + 1

    def row(self, y):
        return self.pixels[y * self.stride:y * self.stride + 4 * self.width]

    def save_ppm(self, path, box):
        left, top, right, bottom = box
        out = bytearray(b"P6 %d %d 255\n" % (right - left, bottom - top))
        for y in range(top, bottom):
            for x in range(left, right):
                out += bytes(self.pixel(x, y))
        open(path, "wb").write(out)


class CellScreen:
    """An image read as an 80x25 grid inside the box the terminal's cells
    fill (found once, by painting every cell)."""

    def __init__(self, image, box):
        self.image, self.box = image, box
        self.cell_w, self.cell_h = (box[2] - box[0]) / 80.0, (box[3] - box[1]) / 25.0

    def cell_pixels(self, row, column):
        left, top = self.box[0] + (column - 1) * self.cell_w, self.box[1] + (row - 1) * self.cell_h
        return [self.image.pixel(x, y) for y in range(int(top), int(top + self.cell_h))
                for x in range(int(left), int(left + self.cell_w))]

    def cell(self, row, column):
        """The commonest colour (background) and, of the colours drawn at
        least twice, the one farthest from it (the glyph's own colour: an
        anti-aliased edge is a blend of the two, never beyond them)."""
        counts = {}
        for p in self.cell_pixels(row, column):
            counts[p] = counts.get(p, 0) + 1
        background = max(counts, key=counts.get)
        inked = [p for p in counts if p != background and counts[p] >= 2]
        return background, max(inked, key=lambda p: distance(p, background)) if inked else None

    def ink(self, row, column):
        """Which pixels of a cell differ clearly from its background: the
        glyph's shape, whatever its colours."""
        background, foreground = self.cell(row, column)
        if foreground is None:
            return [False] * len(self.cell_pixels(row, column))
        threshold = distance(foreground, background) / 2
        return [distance(p, background) > threshold for p in self.cell_pixels(row, column)]


class BufferScreen:
    """A snapshot of xterm.js's buffer: each cell's character and resolved
    colours, as the node side sends them."""

    def __init__(self, snapshot):
        self.rows, self.cursor = snapshot["cells"], snapshot["cursor"]

    def cell(self, row, column):
        char, foreground, background = self.rows[row - 1][column - 1]
        return tuple(background), (tuple(foreground) if char.strip() else None)

    def text(self, row, column, length):
        return "".join(c[0] or " " for c in self.rows[row - 1][column - 1:column - 1 + length])

    def save_text(self, path):
        with open(path, "w") as f:
            f.write("".join(self.text(row, 1, 80).rstrip() + "\n" for row in range(1, 26)))
