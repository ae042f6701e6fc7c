#!/usr/bin/env python3
"""The door called from a real xterm started black on white, on a private
virtual X display: `luit -encoding CP437 telnet` to the door's standard I/O
served by socat, as a stock xterm calls a board. At the panel every cell of
the 80x25 screen is black behind its text, and so is every cell of the
closing screen but the words telnet writes itself once the door has hung up.

Usage: door_xterm_check.py MIREWAY_DOOR WORK_DIR   (exit 0: passed)
"""
import os
import shlex
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "player", "terminals"))

import checks  # noqa: E402
from matrix_check import XTERM_AS, Session, key, steady, wait_for  # noqa: E402
from screen import CellScreen, near  # noqa: E402

BLACK, GREY, WHITE = (0, 0, 0), (170, 170, 170), (255, 255, 255)
# The closing screen stands in the caller's own palette, put back at the end:
# xterm's light grey.
XTERM_GREY = (229, 229, 229)
TELNET_CLOSED = "Connection closed by foreign host."


def not_black(screen):
    return [(row, column) for row in range(1, 26) for column in range(1, 81)
            if not near(screen.cell(row, column)[0], BLACK)]


def check(results, door, work):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    listener.close()
    exit_file = os.path.join(work, "exit_code")
    if os.path.exists(exit_file):
        os.unlink(exit_file)
    service = subprocess.Popen(
        ["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port,
         "SYSTEM:%s --stdio --telnet; echo $? > %s" % (shlex.quote(door), shlex.quote(exit_file))],
        start_new_session=True, stderr=subprocess.DEVNULL)
    session = Session(work)
    try:
        # Listening once the port shows in state 0A (LISTEN) in /proc/net/tcp;
        # a probe connection would be served as a caller.
        listening = ":%04X 00000000:0000 0A" % port
        if not wait_for(10, lambda: listening in open("/proc/net/tcp").read()):
            results.check(False, "start", "socat listens on %d" % port)
            return
        env = dict(os.environ, DISPLAY=session.display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for variable in ("COLORTERM", "TERM", "TMUX", "STY"):
            env.pop(variable, None)
        painted_file, go_file = os.path.join(work, "painted"), os.path.join(work, "go")
        for stale in (painted_file, go_file):
            if os.path.exists(stale):
                os.unlink(stale)
        # Every cell painted in reverse video first, so that the grid is found
        # by the pixels that changed; then the call.
        inside = ("printf '\\033[?25l\\033[0m\\033[H\\033[2J'; sleep 0.5; printf '\\033[7m'; "
                  "for row in $(seq 25); do printf '\\033[%%d;1H%%80s' $row ''; done; printf '\\033[0m'; "
                  "touch %s; while [ ! -e %s ]; do sleep 0.05; done; printf '\\033[H\\033[2J\\033[?25h'; "
                  "luit -encoding CP437 telnet 127.0.0.1 %d; sleep 60"
                  % (shlex.quote(painted_file), shlex.quote(go_file), port))
        # The blank grab is taken while the first clear stands.
        session.start(XTERM_AS("xterm") + ["-u8", "-fg", "black", "-bg", "white", "-e", "sh", "-c", inside], env)
        fb = session.framebuffer
        time.sleep(0.2)
        blank = steady(fb)
        if not results.check(wait_for(20, lambda: os.path.exists(painted_file)), "start", "the xterm runs"):
            return
        painted = steady(fb)
        box = painted.changed_box(blank)
        if not results.check(box is not None, "start", "its cells found at %s" % (box,)):
            return
        pointer = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        open(go_file, "w").close()

        def grab():
            return CellScreen(fb.grab(), box)

        panel = wait_for(30, lambda: (lambda s: s if near(s.cell(4, 2)[1], GREY) and near(s.cell(9, 17)[1], WHITE)
                                      else None)(grab()), 0.1)
        if not results.check(panel is not None, "panel", "shown within 30 s"):
            return
        panel = CellScreen(steady(fb, 5, 0.5), box)
        panel.image.save_ppm(os.path.join(work, "panel.ppm"), box)
        wrong = not_black(panel)
        results.check(not wrong, "panel", "every cell black behind its text: %d not, %s" % (len(wrong), wrong[:4]))
        key(env, pointer, "space")
        closing = wait_for(20, lambda: (lambda s: s if near(s.cell(1, 1)[1], WHITE) and s.cell(4, 2)[1] is None
                                        else None)(grab()), 0.05)
        results.check(closing is not None, "closing", "'m' of mireway white on row 1, the panel gone, within 20 s")
        results.check(wait_for(15, lambda: os.path.exists(exit_file) and open(exit_file).read().strip() == "0"),
                      "closing", "the door ended with 0")
        closing = CellScreen(steady(fb, 3, 0.3), box)
        closing.image.save_ppm(os.path.join(work, "closing.ppm"), box)
        results.check(near(closing.cell(1, 1)[1], WHITE) and near(closing.cell(1, 11)[1], XTERM_GREY), "closing",
                      "the closing line kept: 'm' %s, '0' %s" % (closing.cell(1, 1)[1], closing.cell(1, 11)[1]))
        wrong = not_black(closing)
        # telnet's own words after the hang-up are in the xterm's own colours,
        # on one row from its first column.
        rows = sorted(set(row for row, _ in wrong))
        telnet_only = len(rows) <= 1 and all(1 < row and column <= len(TELNET_CLOSED) for row, column in wrong)
        results.check(telnet_only, "closing", "every cell black but telnet's words: %d not, on rows %s" %
                      (len(wrong), rows))
    finally:
        session.close()
        Session.stop(service)


def main(door, work):
    os.makedirs(work, exist_ok=True)
    results, started = checks.Results(), time.monotonic()
    check(results, door, work)
    return results.finish("door in xterm on white", started)


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
