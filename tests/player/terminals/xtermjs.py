"""The matrix check in xterm.js: the player on a pseudo-terminal of this
side's own, its output fed to a headless xterm.js under node, and every
reply xterm.js makes (and every key typed into it) written back to the
player. The screen is xterm.js's buffer, read at the same moments as the
real terminals' screenshots. xterm.js answers no palette query, so the
player sends it direct colour (24-bit here, as COLORTERM says) and the
palette check is skipped."""
import base64
import fcntl
import json
import os
import select
import struct
import subprocess
import termios
import time

import checks
from screen import BufferScreen

HERE = os.path.dirname(os.path.abspath(__file__))


class XtermJs:
    def __init__(self, node_modules):
        env = dict(os.environ, NODE_PATH=node_modules)
        self.node = subprocess.Popen(["node", os.path.join(HERE, "xtermjs_terminal.js")], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, env=env, bufsize=0)
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.settings = termios.tcgetattr(self.slave)
        self.snaps, self.next_id, self.player, self.last_output, self.from_node = {}, 0, None, 0, b""

    def start(self, player, term, colorterm):
        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        env = dict(os.environ, TERM=term, COLORTERM=colorterm)
        self.player = subprocess.Popen([player], stdin=self.slave, stdout=self.slave, stderr=self.slave, env=env,
                                       preexec_fn=controlling_terminal)

    def tell(self, message):
        self.node.stdin.write((json.dumps(message) + "\n").encode())
        self.node.stdin.flush()

    def pump(self, seconds):
        """Carries bytes both ways for a while."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready = select.select([self.master, self.node.stdout], [], [], left)[0]
            if self.master in ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                if data:
                    self.last_output = time.monotonic()
                    self.tell({"op": "write", "b64": base64.b64encode(data).decode()})
            if self.node.stdout in ready:
                # Read raw: a buffered readline would keep a second message
                # out of select's sight (a reply held back until the next).
                data = os.read(self.node.stdout.fileno(), 1 << 20)
                if not data:
                    raise SystemExit("xterm.js (node) ended")
                self.from_node += data
                *lines, self.from_node = self.from_node.split(b"\n")
                for line in lines:
                    message = json.loads(line)
                    if message["op"] == "reply":
                        os.write(self.master, base64.b64decode(message["b64"]))
                    else:
                        self.snaps[message["id"]] = BufferScreen(message)

    def quiet(self, seconds, bound):
        """Carries bytes until the player has sent nothing for a while."""
        deadline, self.last_output = time.monotonic() + bound, time.monotonic()
        while time.monotonic() < deadline and time.monotonic() - self.last_output < seconds:
            self.pump(0.05)

    def snap(self):
        self.next_id += 1
        self.tell({"op": "snap", "id": self.next_id})
        deadline = time.monotonic() + 10
        while self.next_id not in self.snaps and time.monotonic() < deadline:
            self.pump(0.02)
        return self.snaps.pop(self.next_id, None)

    def until(self, seconds, test):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            screen = self.snap()
            if screen and test(screen):
                return screen
            self.pump(0.03)
        return None

    def finish(self, seconds):
        """Waits for the player's exit, then for the last of its output."""
        deadline = time.monotonic() + seconds
        while self.player.poll() is None and time.monotonic() < deadline:
            self.pump(0.05)
        self.pump(0.3)
        return self.player.poll()

    def report(self, code):
        settings = termios.tcgetattr(self.slave)
        waiting = struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]
        left = b""
        if waiting:
            termios.tcsetattr(self.slave, termios.TCSANOW, settings[:3] + [settings[3] & ~termios.ICANON] +
                              settings[4:6] + [settings[6][:termios.VMIN] + [0, 0] + settings[6][termios.VTIME + 1:]])
            left = os.read(self.slave, waiting)
            termios.tcsetattr(self.slave, termios.TCSANOW, settings)
        return {"exit": code, "settings_kept": settings == self.settings,
                "settings": None if settings == self.settings else [repr(self.settings), repr(settings)],
                "left_for_shell": left.decode("latin-1")}

    def close(self):
        if self.player and self.player.poll() is None:
            self.player.kill()
        self.node.kill()
        self.node.wait()


def run(player, work, results, node_modules, term="xterm-256color", colorterm="truecolor"):
    """As VS Code's terminal announces itself unless told otherwise (TERM=xterm
    with no COLORTERM gives the 16-colour show)."""
    mode = "24-bit" if colorterm in ("truecolor", "24bit") else "256" if "256" in term else "16"
    print("terminal TERM=%s COLORTERM=%s; direct colour %s; no palette query answered" % (term, colorterm, mode))
    xterm = XtermJs(node_modules)
    try:
        xterm.start(player, term, colorterm)
        # The panel drawn is not yet the panel waiting: the key goes in once
        # the player has sent nothing for half a second.
        panel = xterm.until(20, checks.panel_shown)
        xterm.quiet(0.5, 5)
        if panel:
            panel.save_text(os.path.join(work, "panel.txt"))
        if results.check(panel is not None, "panel", "shown within 20 s"):
            checks.check_panel(results, panel)
        xterm.tell({"op": "key", "data": " "})
        pressed = time.monotonic()
        middle = xterm.until(3, checks.darkening_steps)
        last = middle or xterm.snap()
        results.check(middle is not None, "darkening", "part way down %.2f s after the key: %s steps; at the end %s" %
                      (time.monotonic() - pressed, middle and checks.darkening_steps(middle),
                       checks.describe_darkening(last)))
        code = xterm.finish(40)
        closing = xterm.snap()
        closing.save_text(os.path.join(work, "closing.txt"))
        normal = dict(xterm.report(code), cursor=closing.cursor)
        checks.check_closing(results, closing, normal, mode)
        results.check(closing.text(1, 1, 22) == "mireway - 0105 550100 ", "closing", "row 1 reads %r" %
                      closing.text(1, 1, 22))
        results.check(closing.cursor == [3, 1], "closing", "cursor at %s (want [3, 1])" % closing.cursor)
        checks.check_run(results, "closing", normal, 0)
        checks.check_palette(results, "palette", normal, False)

        xterm.start(player, term, colorterm)
        results.check(xterm.until(20, checks.panel_shown) is not None, "quit", "the panel shown again within 20 s")
        xterm.quiet(0.5, 5)
        xterm.tell({"op": "key", "data": "\x1c"})
        code = xterm.finish(20)
        after = xterm.snap()
        after.save_text(os.path.join(work, "quit.txt"))
        quit_report = dict(xterm.report(code), cursor=after.cursor)
        checks.check_run(results, "quit", quit_report, 255)
        checks.check_quit(results, after, quit_report, mode)
        results.check(after.text(21, 1, 2) == "^C", "quit", "row 21 reads %r" % after.text(21, 1, 2))
    finally:
        xterm.close()
