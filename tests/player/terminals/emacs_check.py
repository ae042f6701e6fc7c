#!/usr/bin/env python3
"""The player in Emacs's terminal (term.el, TERM=eterm-color), started as
ansi-term or as term, in `emacs -nw` inside a tmux pane of 81x27 (the
term's window is then 80x25) in 8 colours, read back with capture-pane: the colour
codes Emacs draws each cell with into tmux. Emacs draws SGR 90-97 of its
terminal as the dark eight on a text display and SGR 1 on the dark eight as
bold, which the terminal outside shows bright: the logo and the closing
"mireway" must come as bold light grey or a bright white, the panel's
border part way down its darkening as bold black or a visible grey, never
plain black, and the logo's light grey between its white and black.

Usage: emacs_check.py --start ansi-term|term PLAYER WORK_DIR   (exit 0: passed)
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import time

import checks

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse_cells(text):
    """capture-pane -e's rows as cells: (character, foreground, bold), the
    foreground as "3N" (SGR 30-37), "9N", "5;N" (38;5;N) or None."""
    rows = []
    for line in text.split("\n"):
        cells, foreground, bold, at = [], None, False, 0
        while at < len(line):
            match = SGR.match(line, at)
            if match:
                parameters = [int(p) if p else 0 for p in match.group(1).split(";")]
                i = 0
                while i < len(parameters):
                    p = parameters[i]
                    if p == 0:
                        foreground, bold = None, False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        foreground = str(p)
                    elif p == 39:
                        foreground = None
                    elif p == 38 and i + 2 < len(parameters) and parameters[i + 1] == 5:
                        foreground, i = "5;%d" % parameters[i + 2], i + 2
                    elif p in (38, 48) and i + 4 < len(parameters) and parameters[i + 1] == 2:
                        i += 4
                    elif p == 48 and i + 2 < len(parameters):
                        i += 2
                    i += 1
                at = match.end()
                continue
            cells.append((line[at], foreground, bold))
            at += 1
        rows.append(cells)
    return rows


# The 256 colours' greys and whites by index: what counts as white, as a
# visible dark grey, as light grey.
WHITE_256 = {15, 231, 255, 254}
GREYS_256 = set(range(232, 254)) | {8, 59, 102, 145, 188}


def looks(cell):
    """A cell's colour as the terminal outside shows it, in words."""
    if cell is None or cell[0] == " ":
        return "blank"
    _, foreground, bold = cell
    if foreground in ("97",) or (foreground == "37" and bold) or (
            foreground and foreground.startswith("5;") and int(foreground[2:]) in WHITE_256):
        return "white"
    if foreground in ("37", None) and not bold:
        return "light grey"
    if foreground == "5;7" or (foreground and foreground.startswith("5;") and int(foreground[2:]) in range(244, 254)):
        return "light grey"
    if (foreground == "30" and bold) or foreground == "90" or (
            foreground and foreground.startswith("5;") and int(foreground[2:]) in GREYS_256):
        return "dark grey"
    if foreground == "30":
        return "black"
    return "other (%s%s)" % (foreground, " bold" if bold else "")


class Pane:
    def __init__(self, server):
        self.server = server

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-L", self.server] + list(arguments), capture_output=True, text=True,
                              timeout=10).stdout

    def text(self):
        return self.tmux("capture-pane", "-p", "-t", "show")

    def cells(self):
        return parse_cells(self.tmux("capture-pane", "-p", "-e", "-t", "show"))

    def cell(self, cells, row, column):
        return cells[row - 1][column - 1] if row <= len(cells) and column <= len(cells[row - 1]) else None

    def wait_for(self, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.text():
                return True
            time.sleep(0.05)
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--start", choices=("ansi-term", "term"), default="ansi-term")
    parser.add_argument("player")
    parser.add_argument("work")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    results = checks.Results()
    started = time.monotonic()

    # The program term.el runs: the player, then its exit code and anything
    # it left in the input queue.
    wrapper = os.path.join(work, "play.sh")
    with open(wrapper, "w") as f:
        f.write("#!/bin/bash\n%s\necho \"exit=$?\"; IFS= read -r -t 1 -n 100 left; printf 'left:[%%q]\\n' \"$left\"; "
                "sleep 30\n" % shlex.quote(os.path.abspath(args.player)))
    os.chmod(wrapper, 0o755)
    server = "mireway-emacs-%d" % os.getpid()
    pane = Pane(server)
    lisp = '(progn (menu-bar-mode -1) (%s "%s"))' % (args.start, wrapper)
    # The terminal outside is tmux in its 8 colours (TERM=screen), where
    # Emacs draws SGR 90-97 as the dark eight (and 90 as black) as it does
    # in any 8-colour terminal; in 256 it would draw 90 as a grey.
    command = "TERM=screen emacs -nw -Q --eval %s" % shlex.quote(lisp)
    env = dict(os.environ)
    for variable in ("COLORTERM", "TMUX", "STY", "INSIDE_EMACS"):
        env.pop(variable, None)
    subprocess.run(["tmux", "-L", server, "-f", "/dev/null", "new-session", "-d", "-s", "show", "-x", "81", "-y", "27",
                    command], env=env, check=True, timeout=10)
    try:
        if not results.check(pane.wait_for("hib, wen and some others. home of the frossick stargazers!!", 30),
                             "panel", "shown within 30 s"):
            print(pane.text())
            return results.finish("emacs %s check" % args.start, started)
        # The panel drawn is not yet the panel waiting: still for half a second.
        last, since = pane.text(), time.monotonic()
        while time.monotonic() - since < 0.5 and time.monotonic() - started < 60:
            time.sleep(0.05)
            now = pane.text()
            if now != last:
                last, since = now, time.monotonic()
        panel = pane.cells()
        for what, (row, column), want in (("logo", (9, 17), "white"), ("border", (4, 2), "light grey")):
            seen = looks(pane.cell(panel, row, column))
            results.check(seen == want, "panel", "%s cell (%d,%d) %s: %s" % (what, row, column, want, seen))
        pane.tmux("send-keys", "-t", "show", "x")
        logo_seen, border_seen = [], []
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            cells = pane.cells()
            row1 = "".join(c[0] for c in cells[0]) if cells else ""
            if row1.startswith("mireway - "):
                break
            for seen, (row, column) in ((logo_seen, (9, 17)), (border_seen, (4, 2))):
                look = looks(pane.cell(cells, row, column))
                if look != "blank" and (not seen or seen[-1] != look):
                    seen.append(look)
        print("the darkening: logo %s; border %s" % (" > ".join(logo_seen), " > ".join(border_seen)), flush=True)
        results.check("light grey" in logo_seen[1:], "darkening", "the logo's middle step (light grey) seen")
        results.check("dark grey" in border_seen and "black" not in border_seen, "darkening",
                      "the border through a visible dark grey, never plain black")
        results.check(pane.wait_for("left:[", 15), "closing", "the player ended")
        closing = pane.cells()
        results.check(looks(pane.cell(closing, 1, 1)) == "white", "closing",
                      "'m' of mireway white: %s" % looks(pane.cell(closing, 1, 1)))
        text = pane.text().split("\n")
        results.check(text[0].rstrip() == "mireway - 0105 550100", "closing", "row 1: %r" % text[0].rstrip())
        results.check("exit=0" in text, "closing", "exit code 0")
        results.check("left:['']" in text, "closing", "nothing left for the shell")
    finally:
        subprocess.run(["tmux", "-L", server, "kill-server"], capture_output=True, timeout=10)
    return results.finish("emacs %s check" % args.start, started)


if __name__ == "__main__":
    sys.exit(main())
