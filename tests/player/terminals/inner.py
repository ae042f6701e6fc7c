"""The side of the matrix check that runs inside the terminal: it paints the
cells for the outside to find them, sets the theme, asks the palette, plays
the player twice (a whole show, then a quit at the panel) and reports after
each what the terminal answers: the palette, the default background, where
the cursor is, the settings, and anything the player left unread for the
shell.

The two sides meet through files in a control folder: this side writes
"NAME.json" when it reaches a stage and waits for the outside's "go-NAME".
"""
import json
import os
import re
import select
import signal
import subprocess
import sys
import termios
import time
import tty

# The theme set before the player starts: no entry is a VGA colour.
THEME = {0: "1010/2020/3030", 1: "8080/1010/1010", 3: "a0a0/a0a0/1010", 4: "1010/1010/9090",
         6: "2020/8080/8080", 7: "8080/8080/0000", 15: "ffff/d7d7/0000"}

PALETTE_REPLY = re.compile(rb"\x1b\]4;(\d+);rgb:([0-9a-fA-F]+)/([0-9a-fA-F]+)/([0-9a-fA-F]+)(\x07|\x1b\\|\x1b)?")
BACKGROUND_REPLY = re.compile(rb"\x1b\]11;rgb:([0-9a-fA-F]+)/([0-9a-fA-F]+)/([0-9a-fA-F]+)(\x07|\x1b\\|\x1b)?")
CURSOR_REPLY = re.compile(rb"\x1b\[(\d+);(\d+)R")
ATTRIBUTES_REPLY = re.compile(rb"\x1b\[\?[0-9;]*c")
STATUS_REPLY = re.compile(rb"\x1b\[0n")


def sixteen_bits(digits):
    """An X colour channel of 1-4 hex digits scaled to 16 bits, so that
    rgb:80/10/10 and rgb:8080/1010/1010 compare equal."""
    return int(digits, 16) * 0xFFFF // (16**len(digits) - 1)


def theme_as_numbers():
    return {entry: [int(part, 16) for part in rgb.split("/")] for entry, rgb in THEME.items()}


def terminal_type():
    """What the terminal announces of its colours: its type, COLORTERM, and
    from terminfo the number of colours and the direct-colour flags."""
    term = os.environ.get("TERM", "")
    run = lambda *command: subprocess.run(command, capture_output=True, text=True).stdout  # noqa: E731
    colours = run("tput", "colors").strip()
    flags = run("infocmp", "-x", term)
    return {"TERM": term, "COLORTERM": os.environ.get("COLORTERM", ""), "colors": int(colours or 0),
            "RGB": bool(re.search(r"[\s,](RGB|Tc)[,=]", flags))}


class Control:
    def __init__(self, folder):
        self.folder = folder

    def reached(self, stage, report=None):
        path = os.path.join(self.folder, stage + ".json")
        with open(path + ".tmp", "w") as f:
            json.dump(report or {}, f)
        os.rename(path + ".tmp", path)

    def wait(self, stage, seconds=60):
        deadline = time.monotonic() + seconds
        while not os.path.exists(os.path.join(self.folder, "go-" + stage)):
            if time.monotonic() > deadline:
                raise SystemExit("no go for " + stage)
            time.sleep(0.05)


def ask(fd, query_entries, cursor):
    """The palette entries, the default background and (if asked) the cursor
    position, with device attributes and a status request last as the mark
    that every answer is in: the status answer, or where none comes (st
    gives none) the attributes and a moment more (Eterm answers no device
    attributes); what else came in is what the player left for the shell."""
    saved = termios.tcgetattr(fd)
    tty.setraw(fd)
    replies = b""
    try:
        os.write(fd, b"".join(b"\x1b]4;%d;?\x07" % e for e in query_entries) + b"\x1b]11;?\x07" +
                 (b"\x1b[6n" if cursor else b"") + b"\x1b[c\x1b[5n")
        deadline = time.monotonic() + 5
        while not STATUS_REPLY.search(replies) and time.monotonic() < deadline:
            if ATTRIBUTES_REPLY.search(replies):
                deadline = min(deadline, time.monotonic() + 0.5)
            if select.select([fd], [], [], 0.1)[0]:
                replies += os.read(fd, 4096)
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, saved)
    palette = {int(m.group(1)): [sixteen_bits(m.group(i)) for i in (2, 3, 4)] for m in PALETTE_REPLY.finditer(replies)}
    found = CURSOR_REPLY.search(replies)
    background = BACKGROUND_REPLY.search(replies)
    rest = replies
    for reply in (PALETTE_REPLY, BACKGROUND_REPLY, CURSOR_REPLY, ATTRIBUTES_REPLY, STATUS_REPLY):
        # One status answer is this side's own: any other is the player's.
        rest = reply.sub(b"", rest, count=1 if reply is STATUS_REPLY else 0)
    return {"palette": palette, "cursor": [int(found.group(1)), int(found.group(2))] if found else None,
            "background": [sixteen_bits(background.group(i)) for i in (1, 2, 3)] if background else None,
            "left_for_shell": rest.decode("latin-1"),
            "answered": bool(ATTRIBUTES_REPLY.search(replies) or STATUS_REPLY.search(replies))}


def foreground(fd, child=True):
    """Gives the terminal to the player's own process group, as a shell's
    job control does (the quit key's signal goes to the foreground group,
    and must not end this side too), and takes it back after."""
    if child:
        os.setpgid(0, 0)
    previous = signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(fd, os.getpgrp())
    signal.signal(signal.SIGTTOU, previous)


def play(fd, player, control, stage, before, record=None):
    settings = termios.tcgetattr(fd)
    started = time.monotonic()
    # Recorded, the player runs on script's pseudo-terminal instead: what it
    # sends is logged, at the cost of a second terminal in between.
    command = ["script", "-q", "-f", "-e", "-c", player, record] if record else [player]
    code = subprocess.call(command, preexec_fn=lambda: foreground(fd))
    foreground(fd, child=False)
    seconds = time.monotonic() - started
    settings_after = termios.tcgetattr(fd)
    report = ask(fd, range(16), cursor=True)
    report.update(exit=code, seconds=round(seconds, 2), settings_kept=settings_after == settings,
                  settings=[repr(settings), repr(settings_after)] if settings_after != settings else None,
                  palette_before=before)
    control.reached(stage, report)


def main(player, folder):
    control = Control(folder)
    fd = sys.stdin.fileno()
    out = sys.stdout
    out.write("\x1b[?25l\x1b[0m\x1b[H\x1b[2J")
    out.flush()
    control.reached("blank")
    control.wait("paint")
    out.write("\x1b[7m" + "".join("\x1b[%d;1H%s" % (row, " " * 80) for row in range(1, 26)) + "\x1b[0m")
    out.flush()
    control.reached("painted")
    control.wait("theme")
    out.write("\x1b[0m\x1b[H\x1b[2J\x1b[?25h")
    # A terminal that takes palette sets and answers no query keeps the
    # theme through the show, with nothing to ask back: it plays in its own.
    if not os.environ.get("MATRIX_NO_THEME"):
        out.write("".join("\x1b]4;%d;rgb:%s\x1b\\" % (entry, rgb) for entry, rgb in THEME.items()))
    out.flush()
    before = ask(fd, range(16), cursor=False)
    before["terminal"] = terminal_type()
    before["theme_taken"] = all(before["palette"].get(e) == v for e, v in theme_as_numbers().items())
    control.reached("themed", before)
    play(fd, player, control, "normal", before["palette"], os.environ.get("MATRIX_RECORD"))
    control.wait("quit-run")
    play(fd, player, control, "quit", before["palette"])
    control.wait("caret")
    # The same two characters drawn by this side, for the outside to compare
    # glyph shapes with what the player wrote.
    out.write("\x1b[23;1H^C")
    out.flush()
    control.reached("caret-drawn")
    control.wait("end")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
