#!/usr/bin/env python3
"""The player in a real xterm on a private virtual X display: screenshots at
the panel, in the middle of its darkening and after the exit, pixels sampled
at chosen cells against the emulated DAC's colours; a themed palette set
before the player starts is asked back after it and must be exactly as set.

Usage: xterm_check.py PLAYER WORK_DIR   (exit 0: passed)
"""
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


def inner(player, result_path):
    """Inside the xterm: theme, player, then the palette asked back."""
    out = sys.stdout
    for entry, rgb in THEME.items():
        out.write("\x1b]4;%d;rgb:%s\x1b\\" % (entry, rgb))
    out.flush()
    code = subprocess.call([player])
    fd = sys.stdin.fileno()
    saved = termios.tcgetattr(fd)
    tty.setraw(fd)
    try:
        os.write(fd, b"".join(b"\x1b]4;%d;?\x1b\\" % e for e in THEME) + b"\x1b[c")
        replies = b""
        deadline = time.monotonic() + 5
        while not re.search(rb"\x1b\[\?[0-9;]*c", replies) and time.monotonic() < deadline:
            if select.select([fd], [], [], 0.2)[0]:
                replies += os.read(fd, 4096)
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, saved)
    with open(result_path + ".tmp", "wb") as f:
        f.write(b"exit %d\n" % code + replies)
    os.rename(result_path + ".tmp", result_path)
    time.sleep(60)  # the closing screen stays for the last screenshot


def ppm(path):
    data = open(path, "rb").read()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    return width, height, data[fields.end():]


class Screen:
    def __init__(self, path):
        self.width, self.height, self.pixels = ppm(path)
        self.cell_w, self.cell_h = self.width // 80, self.height // 25

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def cell(self, row, column):
        """Background and foreground of a cell (from 1): its commonest colour
        and the commonest other one."""
        counts = {}
        for y in range((row - 1) * self.cell_h, row * self.cell_h):
            for x in range((column - 1) * self.cell_w, column * self.cell_w):
                p = self.pixel(x, y)
                counts[p] = counts.get(p, 0) + 1
        ranked = sorted(counts, key=counts.get, reverse=True)
        return ranked[0], ranked[1] if len(ranked) > 1 else None


def near(a, b, tolerance=8):
    return a is not None and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def widen(six):
    return (six << 2) | (six >> 4)


def main():
    player, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                            pass_fds=[write_fd], stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_fd)
    display = ""
    if select.select([read_fd], [], [], 15)[0]:
        display = ":" + os.read(read_fd, 64).decode().strip()
    os.close(read_fd)
    procs = [xvfb]
    try:
        if display == ":":
            raise SystemExit("Xvfb did not start")
        env = dict(os.environ, DISPLAY=display)
        env.pop("COLORTERM", None)
        result = os.path.join(work, "palette_after_exit")
        if os.path.exists(result):
            os.unlink(result)
        xterm = subprocess.Popen(
            ["xterm", "-T", "palette-check", "-geometry", "80x25+0+0", "-fn", "fixed", "-b", "0", "-bw", "0", "+sb", "-tn", "xterm-256color",
             "-xrm", "XTerm*allowColorOps: true", "-e", sys.executable, os.path.abspath(__file__), "--inner", player,
             result], env=env, start_new_session=True)
        procs.append(xterm)

        def shot(name):
            path = os.path.join(work, name + ".ppm")
            subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "-crop",
                            "%dx%d+0+0" % (geometry[0], geometry[1]), path], check=True, timeout=20)
            subprocess.run(["import", "-display", display, "-window", "root", "-crop",
                            "%dx%d+0+0" % (geometry[0], geometry[1]), path[:-4] + ".png"], timeout=20)
            return Screen(path)

        window = ""
        deadline = time.monotonic() + 15
        while "Width" not in window and time.monotonic() < deadline:
            time.sleep(0.3)
            window = subprocess.run(["xwininfo", "-display", display, "-name", "palette-check"], capture_output=True,
                                    text=True, env=env).stdout
        geometry = (int(re.search(r"Width: (\d+)", window).group(1)), int(re.search(r"Height: (\d+)", window).group(1)))

        # The panel: light grey border, cyan text, white logo, all on black.
        grey, cyan, white, black = (170, 170, 170), (0, 170, 170), (255, 255, 255), (0, 0, 0)
        deadline = time.monotonic() + 20
        while True:
            time.sleep(0.5)
            panel = shot("panel")
            if near(panel.cell(20, 2)[1], grey) or time.monotonic() > deadline:
                break
        for name, (row, column), colour in (("border", (4, 2), grey), ("description", (6, 11), cyan),
                                            ("logo", (9, 17), white)):
            bg, fg = panel.cell(row, column)
            check(near(bg, black) and near(fg, colour), "panel %s cell (%d,%d): %s on %s" % (name, row, column, fg, bg))

        # The key; a third of the darkening later every colour is k steps down.
        # No window manager gives the xterm the focus: it is given here, and
        # the key goes in as a real one (xterm ignores sent events).
        window_id = re.search(r"Window id: (0x[0-9a-f]+)", window).group(1)
        subprocess.run(["xdotool", "windowfocus", window_id], env=env, timeout=10, stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", "space"], env=env, timeout=10, stderr=subprocess.DEVNULL)
        time.sleep(0.35)
        middle = shot("middle")
        bg, fg_grey = middle.cell(4, 2)
        _, fg_white = middle.cell(9, 17)
        k = 42 - (fg_grey[0] >> 2) if fg_grey else -1
        check(5 < k < 40 and near(fg_grey, (widen(42 - k),) * 3, 6) and near(fg_white, (widen(63 - k),) * 3, 6)
              and near(bg, black), "mid-darkening: grey %s, white %s, %d steps down" % (fg_grey, fg_white, k))

        deadline = time.monotonic() + 20
        while not os.path.exists(result) and time.monotonic() < deadline:
            time.sleep(0.2)
        time.sleep(0.3)
        after = shot("after_exit")
        for name, (row, column), colour in (("'m' of mireway", (1, 1), white), ("'0' of the number", (1, 11), grey)):
            bg, fg = after.cell(row, column)
            check(near(bg, black) and near(fg, colour), "after exit, %s: %s on %s" % (name, fg, bg))
        replies = open(result, "rb").read().decode("latin-1") if os.path.exists(result) else ""
        check(replies.startswith("exit 0"), "the player's exit status: %r" % replies[:7])
        for entry, rgb in THEME.items():
            got = re.search(r"\x1b\]4;%d;rgb:([0-9a-f/]+)" % entry, replies)
            check(got is not None and got.group(1) == rgb,
                  "palette entry %d after exit: %s (set %s)" % (entry, got and got.group(1), rgb))
    finally:
        for proc in reversed(procs):
            try:
                os.killpg(proc.pid, signal.SIGTERM)
                proc.wait(timeout=5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(proc.pid, signal.SIGKILL)
    print("xterm check: %s" % ("passed" if not failures else "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--inner":
        inner(sys.argv[2], sys.argv[3])
    else:
        sys.exit(main())
