"""A Linux console's screen as QEMU's monitor dumps it (screendump: a binary
PPM of what the display shows), read cell by cell: in the VGA's text mode
720x400, 80x25 cells of 9x16 pixels (the ninth column blank but for the
line-drawing glyphs C0h-DFh, which repeat their eighth); on the framebuffer
console at 1024x768, 128x48 cells of 8x16.

A cell's glyph is told by its shape: the pixels that are not its background
(the darker of its two colours, as the show's backgrounds are black), looked
up in an atlas made from a screendump of a screen whose cells hold every
glyph of the font, written straight into the console's memory.
"""

CELL_SIZES = {(720, 400): (9, 16), (1024, 768): (8, 16)}


class Screen:
    def __init__(self, path):
        data = open(path, "rb").read()
        fields, at = [], 0
        # P6, width, height, maximum value, then one whitespace byte.
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            fields.append(data[start:at])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("%s: not an 8-bit binary PPM" % path)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[at + 1:at + 1 + 3 * self.width * self.height]
        if (self.width, self.height) not in CELL_SIZES:
            raise ValueError("%s: a screen of %dx%d, neither text mode nor the framebuffer's" %
                             (path, self.width, self.height))
        self.cell_w, self.cell_h = CELL_SIZES[(self.width, self.height)]
        self.columns, self.rows = self.width // self.cell_w, self.height // self.cell_h

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.pixels[at:at + 3])

    def cell_pixels(self, row, column):
        """The cell's pixels, row by row; rows and columns from 1."""
        left, top = (column - 1) * self.cell_w, (row - 1) * self.cell_h
        return [self.pixel(x, y) for y in range(top, top + self.cell_h) for x in range(left, left + self.cell_w)]

    def cell(self, row, column):
        """(background, foreground, shape): the darker colour is the
        background; foreground is None in a cell of one colour; shape is
        which pixels are not the background. None for a cell of more than
        two colours, which no text cell has."""
        pixels = self.cell_pixels(row, column)
        colours = sorted(set(pixels), key=sum)
        if len(colours) > 2:
            return None
        background = colours[0]
        foreground = colours[1] if len(colours) == 2 else None
        return background, foreground, tuple(p != background for p in pixels)

    def save(self, path):
        open(path, "wb").write(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.pixels)

    def same(self, other):
        return self.pixels == other.pixels


class Atlas:
    """Glyph codes by shape, from a screen whose cells 0-255 (row by row
    from the top left) hold glyphs 0-255, light grey on black. Glyphs of
    one shape (the blank, NUL and FFh) are one class, named by the lowest
    code."""

    def __init__(self, screen):
        self.shapes, self.by_shape = [], {}
        for code in range(256):
            pixels = screen.cell_pixels(code // screen.columns + 1, code % screen.columns + 1)
            if len(set(pixels) | {(0, 0, 0)}) > 2:
                raise ValueError("atlas cell %d is not one glyph on black: %s" % (code, sorted(set(pixels))))
            shape = tuple(p != (0, 0, 0) for p in pixels)
            self.shapes.append(shape)
            self.by_shape.setdefault(shape, code)

    def glyph(self, cell):
        """The glyph class of a cell read by Screen.cell, or None if no
        glyph of the font has its shape."""
        return None if cell is None else self.by_shape.get(cell[2])

    def class_of(self, code):
        """The class a glyph code of the PC character set is seen as."""
        return self.by_shape[self.shapes[code]]


def nearest(colour, colours):
    """The index of the colour in a list nearest to colour."""
    return min(range(len(colours)), key=lambda i: sum(abs(a - b) for a, b in zip(colour, colours[i])))
