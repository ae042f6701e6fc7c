#!/usr/bin/env python3
"""The player on a real Linux console: Debian's kernel booted in QEMU
without KVM, on the VGA text console (vgacon: the VGA's own text mode, font
and DAC) or on the framebuffer console (fbcon over vesafb, vga=791: 1024x768,
128x48 cells), read with the monitor's screendump and typed at with its
sendkey. The guest is busybox, the player, its libraries, the linux terminfo
entry and a probe of the console's ioctls (console_probe); its script
(guest_run.sh) plays the player five times and reports over the serial line.

What is checked, each phase waited for by what the screen shows or what the
guest reports:
- the glyph atlas and the console's 16 colours as found (a swatch of full
  blocks in each colour, and GIO_CMAP);
- panel: the ad panel cell by cell against the emulated PC's (glyph, colour
  and background of every cell, the lower box as the upper), still there a
  second later with no key sent;
- darkening: the distinct greys the border passes through in the
  screendumps of its 0.9 s after the key;
- opening: the distinct shades the screen as found passes through;
- closing: the closing line alone, cell by cell, the cursor at (3,1), exit
  status 0, the settings as found, nothing left for the shell;
- quit: Ctrl-\\ at the panel: exit status 255, "^C" in grey at (21,1) below
  the kept panel, the cursor at (22,1);
- colours: after each run (the end, the quit, SIGTERM and SIGSEGV sent at
  the panel, and a run on a console map set with PIO_CMAP first) GIO_CMAP
  reads the map as found and the swatch shows the colours as found.

A group named with --known is a fault the player has today, whose mend is
on its way: told as KNOWN, failing nothing, and once passing told as mended,
when it is to come off the list.

Usage: console_check.py --console vgacon|fbcon [--known GROUP,...]
                        PLAYER PROBE WORK_DIR              (exit 0: passed)
"""
import argparse
import ctypes
import os
import queue
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # the source tree stays as checked out
# The real terminals' checks report the same way.
sys.path.insert(1, os.path.join(SOURCE, "tests", "player", "terminals"))
from checks import Results  # noqa: E402
from matrix_check import steady, wait_for  # noqa: E402
from vga_screen import Atlas, Screen, nearest  # noqa: E402

FIXTURES = os.path.join(SOURCE, "tests", "fixtures")

# The PC's colour numbers (the attributes' order, which the console's
# screen memory and the fixtures use) against the ANSI order of GIO_CMAP.
PC_OF_ANSI = (0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15)
GREY, CYAN, WHITE = 7, 3, 15
SWATCH_CELLS = 4
# What the quit leaves on row 21: "^C" in light grey, the rest blank.
QUIT_LINE = ([" " * 80] * 20 + ["^C" + " " * 78] + [" " * 80] * 4, [[0x07] * 80] * 25, (1, 22))


def read_fixture(name):
    """A golden screen of the emulated PC: 25 rows of characters, 25 of
    attributes, the cursor (column, row)."""
    lines = [line.rstrip("\n") for line in open(os.path.join(FIXTURES, name)) if not line.startswith("#")]
    chars = [line[1:81] for line in lines[:25]]
    attrs = [[int(line[i:i + 2], 16) for i in range(0, 160, 2)] for line in lines[25:50]]
    cursor = lines[50].split()
    return chars, attrs, (int(cursor[2]), int(cursor[1]))


def build_initramfs(player, probe, work):
    """busybox, the player and the libraries ldd lists at their own paths,
    the linux terminfo entry, the probe, /init and the script."""
    root = os.path.join(work, "initramfs")
    shutil.rmtree(root, ignore_errors=True)

    def put(source, path, mode=0o755):
        target = os.path.join(root, path.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)
        os.chmod(target, mode)

    put(shutil.which("busybox") or "/bin/busybox", "/bin/busybox")
    put(player, "/bin/mireway")
    put(probe, "/bin/console_probe")
    listed = subprocess.run(["ldd", player], capture_output=True, text=True, check=True).stdout.split()
    for word in listed:
        if word.startswith("/") and os.path.exists(word):
            put(os.path.realpath(word), word)
    terminfo = subprocess.run(["infocmp", "-D"], capture_output=True, text=True).stdout.split()
    entry = next((os.path.join(d, "l", "linux") for d in terminfo + ["/lib/terminfo", "/usr/share/terminfo"]
                  if os.path.exists(os.path.join(d, "l", "linux"))), None)
    if entry is None:
        raise SystemExit("no linux terminfo entry here (ncurses-base)")
    put(entry, "/usr/share/terminfo/l/linux", 0o644)
    put(os.path.join(HERE, "guest_init.sh"), "/init")
    put(os.path.join(HERE, "guest_run.sh"), "/run", 0o644)
    for folder in ("proc", "sys", "dev", "tmp"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    image = os.path.join(work, "initrd.gz")
    subprocess.run("find . | cpio -o -H newc --quiet | gzip -1 > %s" % image, shell=True, cwd=root, check=True)
    return image


def die_with_parent():
    """In QEMU's child before the exec: killed when the check is (ctest's
    time-out), rather than left running a guest that waits for a word."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Guest:
    """One QEMU: its monitor on a Unix socket, the guest's first serial
    port on QEMU's standard input and output."""

    def __init__(self, kernel, initrd, framebuffer, work):
        self.work, self.dumps = work, 0
        self.socket_path = os.path.join(work, "monitor.sock")
        if os.path.exists(self.socket_path):
            os.unlink(self.socket_path)
        line = "console=tty1 quiet loglevel=0" + (" vga=791" if framebuffer else "")
        command = ["qemu-system-x86_64", "-accel", "tcg", "-m", "512", "-kernel", kernel, "-initrd", initrd,
                   "-append", line, "-vga", "std", "-display", "none", "-no-reboot",
                   "-monitor", "unix:%s,server,nowait" % self.socket_path, "-serial", "stdio"]
        self.started = time.monotonic()
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(work, "qemu.log"), "wb"), preexec_fn=die_with_parent)
        self.reports = queue.Queue()
        self.serial_log = open(os.path.join(work, "serial.log"), "wb")
        threading.Thread(target=self.read_serial, daemon=True).start()
        self.monitor = None
        deadline = time.monotonic() + 30
        while self.monitor is None:
            try:
                self.monitor = socket.socket(socket.AF_UNIX)
                self.monitor.connect(self.socket_path)
            except OSError:
                self.monitor = None
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise SystemExit("QEMU's monitor never came up (see qemu.log)")
                time.sleep(0.05)
        self.monitor.settimeout(30)
        self.command_reply("")

    def read_serial(self):
        for raw in self.proc.stdout:
            self.serial_log.write(raw)
            self.serial_log.flush()
            words = raw.decode("latin-1").strip().split()
            if len(words) >= 2 and words[0] == "report":
                fields = dict(word.split("=", 1) for word in words[2:] if "=" in word)
                self.reports.put((words[1], fields))
        self.reports.put(("gone", {}))

    def report(self, stage, seconds):
        """The guest's report of stage, waited for; None if it never came."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                name, fields = self.reports.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if name == stage:
                return fields
            if name == "gone":
                return None

    def go(self, stage):
        self.proc.stdin.write(b"go %s\n" % stage.encode())
        self.proc.stdin.flush()

    def command_reply(self, command):
        """A monitor command, sent and answered: back at the next prompt."""
        if command:
            self.monitor.sendall(command.encode() + b"\n")
        got = b""
        while not got.endswith(b"(qemu) "):
            chunk = self.monitor.recv(4096)
            if not chunk:
                raise SystemExit("QEMU's monitor closed")
            got += chunk
        return got

    def grab(self):
        return self.screen()

    def screen(self, name=None):
        self.dumps += 1
        path = os.path.join(self.work, name or "dump-%d.ppm" % (self.dumps % 2))
        self.command_reply("screendump " + path)
        return Screen(path)

    def key(self, name):
        self.command_reply("sendkey " + name)

    def close(self):
        if self.proc.poll() is None:
            try:
                self.command_reply("quit")
            except (OSError, SystemExit):
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Look:
    """How the console draws what: its 16 colours as its own swatch shows
    them (PC order) and its glyphs by the atlas."""

    def __init__(self, atlas, colours):
        self.atlas, self.colours = atlas, colours

    def colour_index(self, rgb):
        return nearest(rgb, self.colours)

    def glyph_is(self, screen, row, column, character, colour):
        cell = screen.cell(row, column)
        return (cell is not None and self.atlas.glyph(cell) == self.atlas.class_of(ord(character))
                and cell[1] is not None and self.colour_index(cell[1]) == colour)


def swatch_colours(screen, row):
    """The 16 colours of a swatch of full blocks, PC order; None for a
    block that is not one colour."""
    colours = []
    for index in range(16):
        cells = [screen.cell(row, SWATCH_CELLS * index + c + 1) for c in range(SWATCH_CELLS)]
        one = {cell[0] for cell in cells if cell is not None and cell[1] is None}
        colours.append(one.pop() if len(one) == 1 and all(c is not None and c[1] is None for c in cells) else None)
    return colours


def map_colours(hex_map):
    """A GIO_CMAP map (ANSI order, 8-bit) as 16 colours in PC order."""
    ansi = [tuple(int(hex_map[6 * i + 2 * c:6 * i + 2 * c + 2], 16) for c in range(3)) for i in range(16)]
    return [ansi[PC_OF_ANSI[pc]] for pc in range(16)]


def dac_shown(six):
    """A 6-bit DAC value as QEMU's screendump shows it: shifted up two
    bits, the low bit repeated into them (42 as 168, 21 as 87, 63 as 255)."""
    return (six << 2) | (six & 1) * 3


def close_to(a, b, tolerance):
    return a is not None and b is not None and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def compare_screen(screen, look, fixture, rows=None, cursor=None):
    """Cell by cell against a fixture's characters and attributes: the
    glyph, the foreground of every cell with ink, the background of every
    cell; and every cell beyond the fixture's 80x25 blank; the cell under
    the cursor (row, column), which the framebuffer console draws, is left
    out. The differences,
    as (row, column, kind, what): kind "glyph", "background" or "colour"."""
    chars, attrs, _ = fixture
    wrong = []
    for row in range(1, screen.rows + 1):
        if rows is not None and row not in rows:
            continue
        for column in range(1, screen.columns + 1):
            if (row, column) == cursor:
                continue
            inside = row <= 25 and column <= 80
            character = chars[row - 1][column - 1] if inside else " "
            attribute = attrs[row - 1][column - 1] if inside else 0x07
            cell = screen.cell(row, column)
            if cell is None:
                wrong.append((row, column, "glyph", "not one glyph in two colours"))
                continue
            glyph = look.atlas.glyph(cell)
            want = look.atlas.class_of(ord(character))
            background = look.colour_index(cell[0])
            if glyph != want:
                wrong.append((row, column, "glyph", "glyph %s where %r" %
                              ("?" if glyph is None else "%02Xh" % glyph, character)))
            elif background != attribute >> 4:
                wrong.append((row, column, "background", "background %s (colour %d) where %d" %
                              (cell[0], background, attribute >> 4)))
            elif cell[1] is not None and look.colour_index(cell[1]) != attribute & 15:
                wrong.append((row, column, "colour", "%r in %s (colour %d) where colour %d" %
                              (character, cell[1], look.colour_index(cell[1]), attribute & 15)))
    return wrong


def describe(wrong, limit=6):
    return "%d cells differ%s" % (len(wrong), (": " + "; ".join("(%d,%d) %s" % (w[0], w[1], w[3])
                                                                  for w in wrong[:limit])) if wrong else "")


def check_screen(results, group, what, wrong):
    """Differences in glyphs and backgrounds fail group; the foregrounds'
    are the intensity group's (a bright colour lingering on the console)."""
    shape = [w for w in wrong if w[2] != "colour"]
    results.check(not shape, group, what + ", glyphs and backgrounds: " + describe(shape))
    colours = [w for w in wrong if w[2] == "colour"]
    results.check(not colours, "intensity", what + ", colours: " + describe(colours))


def wait_screen(guest, seconds, test, step=0.1):
    """The first screendump that passes test; None if none did in time."""
    return wait_for(seconds, lambda: (lambda screen: screen if test(screen) else None)(guest.screen()), step)


def shades_between(colours, light):
    """The distinct greys strictly between light and black among colours (a
    16-bit framebuffer's greys are a step apart in green: (173, 170, 173))."""
    return sorted({c for c in colours if c is not None and max(c) - min(c) <= 8 and 4 < min(c) and
                   max(c) < min(light) - 2})


def runs_of(colours):
    """The colours in the order seen, each run of one colour once."""
    return [c for i, c in enumerate(colours) if i == 0 or colours[i - 1] != c]


def run(kind, player, probe, work, results):
    kernel = subprocess.run([os.path.join(HERE, "fetch_kernel.sh")], capture_output=True, text=True)
    if not results.check(kernel.returncode == 0, "start", "Debian's kernel fetched and unpacked: %s" %
                         (kernel.stdout.strip() or kernel.stderr.strip()[-300:])):
        return
    initrd = build_initramfs(player, probe, work)
    guest = Guest(kernel.stdout.strip(), initrd, kind == "fbcon", work)
    try:
        check_guest(kind, guest, results, work)
    finally:
        guest.close()


# The five runs of the guest's script, the key the check sends at the panel
# (none: the script sends a signal), and the exit status each ends with.
# SIGTERM is a break, as SIGINT and SIGHUP are; SIGSEGV kills.
RUNS = (("whole", "spc", 0), ("quit", "ctrl-backslash", 255), ("sigterm", None, 255), ("sigsegv", None, 128 + 11),
        ("themed", "spc", 0))


def check_guest(kind, guest, results, work):
    found = guest.report("atlas", 180)
    booted = time.monotonic() - guest.started
    if not results.check(found is not None, "start", "the guest's script on the console after %.1f s" % booted):
        return
    first = guest.screen("atlas.ppm")
    size = (first.columns, first.rows)
    results.check(size == ((80, 25) if kind == "vgacon" else (128, 48)), "start",
                  "%s: %dx%d pixels, %dx%d cells" % (kind, first.width, first.height, size[0], size[1]))
    atlas = Atlas(first)
    print("glyph classes in the font: %d of 256" % len(set(atlas.by_shape.values())), flush=True)
    found_colours = swatch_colours(first, 6)
    # What the swatch shows is the map through the DAC's 6 bits or the
    # framebuffer's 5 or 6 a component.
    results.check(all(close_to(a, b, 8) for a, b in zip(found_colours, map_colours(found["map"]))), "start",
                  "the console's colours as found, its swatch against GIO_CMAP: %s" % hex_colours(found_colours))
    if None in found_colours:
        return
    guest.go("atlas")
    look = Look(atlas, found_colours)
    measure_opening(guest, results, look)
    for name, key, code in RUNS:
        expected_map, run_look = found["map"], look
        if name == "themed":
            expected_map = (guest.report("themed-set", 30) or {}).get("map", "")
            if not results.check(len(expected_map) == 96, name, "the console map set with PIO_CMAP"):
                return
            set_colours = map_colours(expected_map)
            run_look = Look(atlas, set_colours if kind == "fbcon" else [tuple(dac_shown(v >> 2) for v in c)
                                                                        for c in set_colours])
        if not check_run(guest, results, work, run_look, name, key, code, expected_map):
            return
    results.check(guest.report("done", 30) is not None, "start", "the guest's script ran to its end")
    print("%s: booted to the script in %.1f s, all runs in %.1f s, %d screendumps" %
          (kind, booted, time.monotonic() - guest.started, guest.dumps), flush=True)


def hex_colours(colours):
    return " ".join("%02x%02x%02x" % c if c else "?" for c in colours)


def measure_opening(guest, results, look):
    """The screen as found (the script's line in light grey on black) until
    the show's first mode reset clears it: every shade its text passes
    through."""
    letter = look.atlas.class_of(ord("a"))
    line_there = lambda screen: look.atlas.glyph(screen.cell(1, 1)) == letter  # noqa: E731
    seen = []
    if wait_screen(guest, 30, line_there, 0.02):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            screen = guest.screen()
            cell = screen.cell(1, 1)
            if not line_there(screen) or cell[1] is None:
                break
            seen.append(cell[1])
    opening = shades_between(seen, look.colours[GREY])
    results.check(len(opening) >= 6, "opening-fade",
                  "the screen as found, %d screendumps: %d shades between grey and black %s; in order %s" %
                  (len(seen), len(opening), opening[:10], runs_of(seen)[:16]))


def check_run(guest, results, work, look, name, key, code, expected_map):
    """One run: the panel waited for (and for the whole show checked), the
    key or the signal, then the run's end as the guest reports it and the
    screen it left, then the console's colours drawn afresh. False where the
    guest went no further."""
    if name == "themed":
        panel_up = lambda s: look.atlas.glyph(s.cell(4, 2)) == look.atlas.class_of(ord("."))  # noqa: E731
    else:
        panel_up = lambda s: look.glyph_is(s, 4, 2, ".", GREY) and look.glyph_is(s, 6, 11, "o", CYAN)  # noqa: E731
    if not results.check(wait_screen(guest, 60, panel_up) is not None, name, "the panel shown within 60 s"):
        return False
    screen = steady(guest, 10, 0.5)
    screen.save(os.path.join(work, "panel-%s.ppm" % name))
    if name == "whole":
        check_panel(results, screen, look, read_fixture("panel.screen"))
        # Drawn, then waiting: a second later, no key sent, still the same.
        time.sleep(1)
        results.check(guest.screen().same(screen), "panel", "still the panel a second later, waiting for the key")
    if key:
        guest.key(key)
    else:
        guest.go(name + "-signal")
    if name == "whole":
        measure_darkening(guest, results, look)
    report = guest.report(name, 60)
    if not results.check(report is not None, name, "the run's end reported"):
        return False
    end = guest.screen("end-%s.ppm" % name)
    results.check(report.get("exit") == str(code), name, "exit status %s (want %d)" % (report.get("exit"), code))
    results.check(report.get("sanitizer_lines") == "0", name, "the sanitizers' report: %s lines (in serial.log)" %
                  report.get("sanitizer_lines"))
    results.check(report.get("settings_kept") == "yes", name, "the terminal's settings as found")
    results.check(report.get("pending", "") == "", name, "left for the shell: %r" % report.get("pending"))
    if code == 0:
        check_screen(results, "closing" if name == "whole" else name,
                     "after the %s run the closing line alone, as the emulated PC's" % name,
                     compare_screen(end, look, read_fixture("closing.screen"), cursor=(3, 1)))
        results.check(report.get("cursor") == "3,1", name, "cursor at %s (want 3,1)" % report.get("cursor"))
    if name == "quit":
        check_screen(results, name, "'^C' at (21,1)",
                     [w for w in compare_screen(end, look, QUIT_LINE, rows=(21,)) if w[1] <= 3])
        results.check(end.cell(21, 3) is not None and end.cell(21, 3)[1] is None, name, "nothing after it")
        kept = [w for w in compare_screen(end, look, read_fixture("panel.screen"), rows=range(1, 21))
                if w[2] == "glyph"]
        results.check(not kept, name, "the panel's glyphs kept above it: " + describe(kept))
        results.check(report.get("cursor") == "22,1", name, "cursor at %s (want 22,1)" % report.get("cursor"))
    results.check(report.get("map") == expected_map, "colours",
                  "after the %s run, GIO_CMAP reads %s (want %s)" % (name, report.get("map"), expected_map))
    guest.go(name)
    if not results.check(guest.report(name + "-colours", 30) is not None, name, "the swatch drawn"):
        return False
    after = swatch_colours(guest.screen("colours-%s.ppm" % name), 1)
    results.check(all(close_to(a, b, 8) for a, b in zip(after, look.colours)), "colours",
                  "after the %s run the console shows %s (want %s)" % (name, hex_colours(after),
                                                                       hex_colours(look.colours)))
    guest.go(name + "-colours")
    return True


def check_panel(results, screen, look, panel):
    """The panel cell by cell; the two boxes and the logo reported apart,
    so that a colour wrong in one of them says which."""
    wrong = compare_screen(screen, look, panel)
    parts = (("upper box", range(4, 10)), ("logo", range(10, 14)), ("lower box", range(14, 21)),
             ("rows around it", [r for r in range(1, screen.rows + 1) if r < 4 or r > 20]))
    for part, rows in parts:
        check_screen(results, "panel", "the panel's %s as the emulated PC's" % part, [w for w in wrong if w[0] in rows])


def measure_darkening(guest, results, look):
    """Screendumps as fast as the monitor gives them for 1.2 s after the
    key: the greys the border's first cell passes through."""
    seen, started, dumps = [], time.monotonic(), 0
    while time.monotonic() - started < 1.2:
        cell = guest.screen().cell(4, 2)
        dumps += 1
        if cell is not None:
            seen.append(cell[1] if cell[1] is not None else cell[0])
    grey = look.colours[GREY]
    shades = shades_between(seen, grey)
    results.check(len(shades) >= 6, "darkening", "%d screendumps in 1.2 s after the key: %d shades between "
                  "grey %s and black: %s; in order %s" % (dumps, len(shades), grey, shades[:12], runs_of(seen)[:16]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--console", required=True, choices=("vgacon", "fbcon"))
    parser.add_argument("--known", default="", help="groups of known faults, comma-separated: told, not failed")
    parser.add_argument("player")
    parser.add_argument("probe")
    parser.add_argument("work")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    results = Results([g for g in args.known.split(",") if g])
    started = time.monotonic()
    run(args.console, os.path.abspath(args.player), os.path.abspath(args.probe), work, results)
    return results.finish("%s check" % args.console, started)


if __name__ == "__main__":
    sys.exit(main())
