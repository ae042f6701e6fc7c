"""The checks every terminal of the matrix is put through, on any screen
with cell(row, column) -> (background, foreground): the panel, its
darkening part way down, the closing line alone on row 1, the palette as
found, and the quit key's "^C"."""
import time

from screen import near, widen

GREY, CYAN, WHITE, BLACK = (170, 170, 170), (0, 170, 170), (255, 255, 255), (0, 0, 0)
PANEL_CELLS = (("border", (4, 2), GREY), ("description", (6, 11), CYAN), ("logo", (9, 17), WHITE))


class Results:
    """Checks in groups; a failure in a group of `known` faults (one the
    player has today, whose mend is on its way) is told as KNOWN and fails
    nothing, and its passing is told as the fault mended."""

    def __init__(self, known=()):
        self.failures, self.lines, self.known = [], [], set(known)

    def check(self, ok, group, what):
        if group in self.known:
            line = ("ok   %s: %s (a known fault no more: mended)" if ok else "KNOWN %s: %s") % (group, what)
        else:
            line = ("ok   " if ok else "FAIL ") + group + ": " + what
        print(line, flush=True)
        self.lines.append(line)
        if not ok and group not in self.known:
            self.failures.append(group)
        return ok

    def finish(self, name, started):
        """The closing line, with the groups that failed; the exit status."""
        failed = sorted(set(self.failures))
        print("%s: %s in %.1f s" % (name, "passed" if not failed else "failed (%s)" % ", ".join(failed),
                                    time.monotonic() - started), flush=True)
        return 1 if failed else 0


class Look:
    """The colours the show's panel is seen in: the emulated DAC's, or in a
    16-colour terminal that ignores palette sets (so the player draws it in
    the 16 ANSI colours) the found palette's entries; `palette` is that
    palette then, else None."""

    def __init__(self, palette=None):
        self.palette = palette

    def __call__(self, colour):
        return shown_as(colour, "16", self.palette) if self.palette is not None else colour


VGA = Look()


def panel_look(mode, sets_taken, palette):
    return Look(palette) if mode == "16" and not sets_taken and palette else VGA


def panel_shown(screen, look=VGA):
    return near(screen.cell(4, 2)[1], look(GREY)) and near(screen.cell(6, 11)[1], look(CYAN))


def check_panel(results, screen, look=VGA):
    for name, (row, column), colour in PANEL_CELLS:
        bg, fg = screen.cell(row, column)
        results.check(near(bg, look(BLACK)) and near(fg, look(colour)), "panel",
                      "%s cell (%d,%d): %s on %s" % (name, row, column, fg, bg))


def darkening_steps(screen):
    """How many DAC steps down the panel is, where its grey and its white
    agree on one number strictly between full and black; else None."""
    bg, fg_grey = screen.cell(4, 2)
    _, fg_white = screen.cell(9, 17)
    if fg_grey is None or fg_white is None or not near(bg, BLACK):
        return None
    k = 42 - (fg_grey[0] >> 2)
    if 2 < k < 40 and near(fg_grey, (widen(42 - k),) * 3, 6) and near(fg_white, (widen(63 - k),) * 3, 6):
        return k
    return None


# In the 16 ANSI colours the panel's grey and white fall to black through
# the darker entries of their own hue (the greys), never through another's.
DARK_FORMS = {GREY: (8,), WHITE: (7, 8)}


def darkening_in_entries(screen, look):
    """Where the border and the logo have both left their panel colour for
    one of their hue's darker entries (so neither is black yet), which
    entries; else None."""
    bg = screen.cell(4, 2)[0]
    if not near(bg, look(BLACK)):
        return None
    found = []
    for (row, column), colour in (((4, 2), GREY), ((9, 17), WHITE)):
        fg = screen.cell(row, column)[1]
        entry = next((e for e in DARK_FORMS[colour] if near(fg, shown_as_entry(e, look.palette))), None)
        if entry is None or near(fg, look(colour)):
            return None
        found.append(entry)
    return "border in entry %d, logo in entry %d" % tuple(found)


def darkening_seen(screen, look=VGA):
    """What shows the panel part way down, or None."""
    if look.palette is None:
        steps = darkening_steps(screen)
        return steps and "%d steps" % steps
    return darkening_in_entries(screen, look)


def describe_darkening(screen):
    return "grey %s, white %s" % (screen.cell(4, 2)[1], screen.cell(9, 17)[1])


def direct_mode(terminal):
    """The colour codes the player's last screen is in, from what the
    terminal announces (a terminal that reports its palette is shown the
    show itself through it)."""
    if terminal.get("COLORTERM") in ("truecolor", "24bit") or terminal.get("RGB"):
        return "24-bit"
    return "256" if terminal.get("colors", 0) >= 256 else "16"


def shown_as(colour, mode, palette):
    """A VGA colour as such a terminal shows it after the show: in the 16
    ANSI colours, the found palette's entry (a theme colours it)."""
    entry = {WHITE: 15, GREY: 7, CYAN: 6, BLACK: 0}[colour]
    if mode != "16" or str(entry) not in palette:
        return colour
    return shown_as_entry(entry, palette)


def shown_as_entry(entry, palette):
    return tuple(channel >> 8 for channel in palette[str(entry)])


def check_closing(results, screen, report, mode):
    palette = report.get("palette_before") or {}
    black = shown_as(BLACK, mode, palette)
    for name, (row, column), colour in (("'m' of mireway", (1, 1), WHITE), ("'0' of the number", (1, 11), GREY)):
        bg, fg = screen.cell(row, column)
        results.check(near(bg, black) and near(fg, shown_as(colour, mode, palette)), "closing",
                      "%s: %s on %s" % (name, fg, bg))
    # The cursor is drawn as each terminal likes (a hollow box in an
    # unfocused window can reach a pixel into the cells around it).
    cursor = tuple(report.get("cursor") or (0, 0))
    inked = [(row, column) for row in range(1, 26) for column in range(1, 81)
             if (row > 1 or column > 22) and max(abs(row - cursor[0]), abs(column - cursor[1])) > 1
             and screen.cell(row, column)[1] is not None]
    results.check(not inked, "closing", "nothing else on the screen (cursor at %s): %s" % (cursor, inked[:6]))


def check_run(results, group, report, code):
    results.check(report.get("exit") == code, group, "exit status %s (want %d)" % (report.get("exit"), code))
    results.check(report.get("settings_kept") is True, group, "terminal settings as found: %s" %
                  ("yes" if report.get("settings_kept") else report.get("settings")))
    results.check(report.get("left_for_shell") == "", group, "left for the shell: %r" % report.get("left_for_shell"))


def check_palette(results, group, report, asks_palette):
    if not asks_palette:
        print("skip %s: the terminal answers no palette query" % group, flush=True)
        results.lines.append("skip %s: no palette query answered" % group)
        return
    before, after = report.get("palette_before") or {}, report.get("palette") or {}
    for entry in range(16):
        want, got = before.get(str(entry)), after.get(str(entry))
        results.check(want is not None and got == want, group,
                      "entry %d after the show: %s (found %s)" % (entry, rgb(got), rgb(want)))


def light(background):
    """A default background reported as light (black text on white)."""
    return background is not None and sum(background) > 3 * 0x8000


def fading_background(screen):
    """The bottom right cell, blank in the default background the screen was
    found on, part way down to black: a grey strictly between."""
    bg = screen.cell(25, 80)[0]
    return near(bg, (bg[0],) * 3, 4) and 24 < bg[0] < 232


def check_background(results, group, report, before):
    """A light default background goes back to exactly what it was."""
    if not light(before):
        return
    got = report.get("background")
    results.check(got == before, group, "default background after the show: %s (found %s)" % (rgb(got), rgb(before)))


def rgb(channels):
    return "rgb:" + "/".join("%04x" % c for c in channels) if channels else None


def check_quit(results, screen, report, mode):
    palette = report.get("palette_before") or {}
    grey, black = shown_as(GREY, mode, palette), shown_as(BLACK, mode, palette)
    for column in (1, 2):
        bg, fg = screen.cell(21, column)
        results.check(near(bg, black) and near(fg, grey), "quit", "'^C' cell (21,%d): %s on %s" % (column, fg, bg))
    results.check(screen.cell(21, 3)[1] is None, "quit", "nothing after '^C' on row 21")
    results.check(report.get("cursor") == [22, 1], "quit", "cursor after the quit at %s (want [22, 1])" %
                  report.get("cursor"))
    results.check(near(screen.cell(4, 2)[1], grey), "quit", "the panel kept: border %s" % (screen.cell(4, 2)[1],))
