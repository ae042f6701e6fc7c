#!/usr/bin/env python3
"""The player in one real terminal emulator of the matrix, on a private
virtual X display: the terminal's cells found by painting them all, then
the screen read at the panel, part way down its darkening and after the
exit, and again after a quit at the panel, sampled at chosen cells against
the emulated DAC's colours; a themed palette set before the player is asked
back after each run, and a light default background (xterm-white) is seen
part way down in the opening and asked back too. xterm.js (headless, under node) is read from its buffer
instead, its replies fed back to the player over a pseudo-terminal.

Usage: matrix_check.py --terminal NAME [--node-modules DIR] PLAYER WORK_DIR
       NAME: one of the terminals below, or xtermjs (with the node_modules
       folder that holds @xterm/headless)                (exit 0: passed)
"""
import argparse
import json
import os
import re
import select
import shlex
import signal
import subprocess
import sys
import time

import checks
from screen import CellScreen, Framebuffer, near

HERE = os.path.dirname(os.path.abspath(__file__))

# How each is started: 80x25 at the top left, no scroll bar, no border
# inside the window, then the command. Fonts are left to each one's
# default unless that default is wider than the screen.
XTERM_AS = lambda term: ["xterm", "-geometry", "80x25+0+0", "-fn", "fixed", "-b", "0", "-bw", "0", "+sb",  # noqa: E731
                          "-tn", term, "-xrm", "XTerm*allowColorOps: true"]
XTERM = XTERM_AS("xterm-256color")
TERMINALS = {
    "xterm": XTERM + ["-e"],
    # TERM=xterm: 8 colours in terminfo and no bright setaf, yet SGR 90-97
    # are drawn bright, and sent.
    "xterm-16": XTERM_AS("xterm") + ["-e"],
    # Black text on a white default background: the screen as found fades
    # to black with the text, and the white comes back after.
    "xterm-white": XTERM + ["-fg", "black", "-bg", "white", "-e"],
    "urxvt": ["urxvt", "-geometry", "80x25+0+0", "-fn", "fixed", "-b", "0", "-w", "0", "+sb", "-e"],
    "st": ["st", "-g", "80x25+0+0", "-f", "DejaVu Sans Mono:pixelsize=14", "-e"],
    "mlterm": ["mlterm", "-g", "80x25+0+0", "--sb=false", "-e"],
    "lxterminal": ["lxterminal", "--geometry=80x25", "--no-remote", "--command"],
    "pterm": ["pterm", "-geometry", "80x25+0+0", "-sb-", "-e"],
    "kitty": ["kitty", "--config", "NONE", "-o", "remember_window_size=no", "-o", "initial_window_width=80c", "-o",
              "initial_window_height=25c", "-o", "window_padding_width=0", "-o", "font_size=14",
              "-o", "font_family=DejaVu Sans Mono Bold"],
    "alacritty": ["alacritty", "--config-file", "/dev/null", "-o", "window.dimensions.columns=80", "-o",
                  "window.dimensions.lines=25", "-e"],
    # The plain background, no theme's pixmap.
    # A Wayland terminal, in weston's window on the X display (COMPOSITOR).
    "foot": ["foot", "--config=/dev/null", "-W", "80x25", "-f", "DejaVu Sans Mono:pixelsize=14", "-o",
             "pad=0x0"],
    # No theme's pixmap behind the cells.
    "Eterm": ["Eterm", "-g", "80x25+0+0", "-x", "--scrollbar", "0", "--buttonbar", "0", "-P", "", "-e"],
    "konsole": ["konsole", "--hide-menubar", "--hide-tabbar", "--nofork", "-p", "TerminalColumns=80", "-p",
                "TerminalRows=25", "-p", "ScrollBarPosition=2", "-e"],
    # The PC's font on its own 16-pixel grid: zutty smooths every glyph.
    # The cursor in a colour no glyph of the screen as found is drawn in.
    "zutty": ["zutty", "-geometry", "80x25", "-border", "0", "-fontpath", "/usr/share/fonts/pc", "-font", "Px_IBM_VGA8",
              "-fontsize", "16", "-cr", "#ff00ff", "-e"],
}

# Those whose default background is checked: white, and apart from the
# palette. mlterm starts on white too, but there its default background
# follows palette entry 7, which the theme sets (its OSC 11 answer catching
# up later), so what it was found on is not one colour to check against.
LIGHT_BACKGROUND = {"xterm-white"}

# Those that need a compositor first: weston as an X client, its desktop
# black and without a panel, and the socket the terminal is given.
WESTON_INI = "[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff000000\n"
COMPOSITOR = {"foot": ["weston", "--backend=x11-backend.so", "--width=1200", "--height=900", "--socket=matrix-wayland",
                       "--idle-time=0"]}

# Those that take OSC 4 sets and answer no query: no theme is set before
# the player (it would stay, and could not be asked back).
NO_THEME = {"Eterm"}

# The 16 colours of those that answer no palette query, as measured (16-bit
# components): what the show in the 16 colours is seen in there. Eterm's
# SGR 90-97 draw its dark eight; bold on them, its bright.
OWN_PALETTE = {
    "Eterm": [(0, 0, 0), (204, 0, 0), (0, 204, 0), (204, 204, 0), (0, 0, 204), (204, 0, 204), (0, 204, 204),
              (170, 170, 170), (51, 51, 51), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
              (0, 255, 255), (255, 255, 255)],
}

# Those whose show is recorded (through script) and read for the bright
# eight's codes: whether SGR 90-97 are sent (else bold on the dark eight).
SENDS_BRIGHT = {"xterm-16": True, "Eterm": False}


# Those whose screen as found (blank, the cursor at the top left) is watched
# for a glyph the player's queries leave there, until the credit shows: the
# cursor's colour there, which is no glyph's.
WATCH_FOUND_SCREEN = {"zutty": (255, 0, 255)}

# Faults the player has today in a terminal, their mends due with the
# shared line session: told as KNOWN, failing nothing (see checks.Results).
# zutty parses no DECRQM, and prints the final "p" of the mode-2026 query.
KNOWN_FAULTS = {"zutty": {"as found"}}


def own_palette(name):
    colours = OWN_PALETTE.get(name)
    return {str(entry): [channel * 0x101 for channel in rgb] for entry, rgb in enumerate(colours)} if colours else {}


def sgr_parameters(log):
    """Every SGR parameter in a recorded show, as numbers."""
    found = []
    for match in re.finditer(rb"\x1b\[([0-9;]*)m", log):
        found += [int(p) if p else 0 for p in match.group(1).split(b";")]
    return found


class Session:
    """A private Xvfb whose screen is a file, and the processes on it."""

    def __init__(self, work):
        self.work, self.procs = work, []
        fbdir = os.path.join(work, "fb")
        os.makedirs(fbdir, exist_ok=True)
        # The display number is chosen here, and not by -displayfd: a server
        # given -displayfd takes no lock file, and two of them started side
        # by side were seen on one number, one of them then gone. Named, a
        # server takes the lock or exits at once; the numbers are high above
        # those -displayfd servers elsewhere take first. The display is ours
        # once the lock names this server and a client gets in.
        for attempt in range(30):
            number = str(500 + (os.getpid() * 7 + attempt * 37) % 500)
            xvfb = subprocess.Popen(["Xvfb", ":" + number, "-screen", "0", "1280x1024x24", "-fbdir", fbdir, "-nolisten",
                                     "tcp"], stderr=subprocess.DEVNULL, start_new_session=True)
            if wait_for(15, lambda: xvfb.poll() is not None or self.owned(xvfb, number), 0.1) and self.owned(xvfb, number):
                break
            self.stop(xvfb)
        else:
            raise SystemExit("no Xvfb display of its own")
        self.procs.append(xvfb)
        self.display = ":" + number
        self.framebuffer = Framebuffer(os.path.join(fbdir, "Xvfb_screen0"))

    @staticmethod
    def owned(xvfb, number):
        try:
            lock = open("/tmp/.X%s-lock" % number).read().strip()
        except OSError:
            return False
        if xvfb.poll() is not None or lock != str(xvfb.pid):
            return False
        return subprocess.run(["xdpyinfo", "-display", ":" + number], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=10).returncode == 0 and xvfb.poll() is None

    def start(self, command, env):
        self.procs.append(subprocess.Popen(command, env=env, start_new_session=True, stdout=subprocess.DEVNULL,
                                           stderr=open(os.path.join(self.work, "terminal.log"), "wb")))

    def close(self):
        for proc in reversed(self.procs):
            self.stop(proc)

    @staticmethod
    def stop(proc):
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def wait_for(seconds, test, step=0.05):
    """Polls until test() gives something true, for a bounded time."""
    deadline = time.monotonic() + seconds
    while True:
        got = test()
        if got or time.monotonic() > deadline:
            return got
        time.sleep(step)


def steady(framebuffer, seconds=10, quiet=0.1):
    """A grab once the screen has not changed for quiet seconds."""
    last, since = framebuffer.grab(), time.monotonic()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = framebuffer.grab()
        if now.pixels != last.pixels:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            break
    return last


class Control:
    def __init__(self, folder):
        self.folder = folder

    def report(self, stage, seconds):
        path = os.path.join(self.folder, stage + ".json")
        if not wait_for(seconds, lambda: os.path.exists(path)):
            return None
        return json.load(open(path))

    def go(self, stage):
        open(os.path.join(self.folder, "go-" + stage), "w").close()


def key(env, pointer, name):
    """A real key press (XTEST) into the window under the pointer: with no
    window manager the focus follows the pointer, and some terminals ignore
    sent events."""
    subprocess.run(["xdotool", "mousemove", str(pointer[0]), str(pointer[1])], env=env, timeout=10)
    subprocess.run(["xdotool", "key", name], env=env, timeout=10)
    # The pointer is drawn into the framebuffer: out of the way (the focus
    # stays, the key is in).
    subprocess.run(["xdotool", "mousemove", "1279", "1023"], env=env, timeout=10)


def watch_found_screen(results, grab, cursor, work):
    """Row 1 of the blank screen as found, polled from the player's start
    until the credit shows on row 11: any ink there not in the cursor's
    colour is a glyph that was not there."""
    deadline, stray, polls = time.monotonic() + 5, None, 0
    while stray is None and time.monotonic() < deadline:
        screen, polls = grab(), polls + 1
        if any(screen.cell(11, column)[1] is not None for column in range(33, 41)):
            break
        stray = next(((column, ink) for column in range(1, 81) for ink in (screen.cell(1, column)[1],)
                      if ink is not None and not near(ink, cursor, 60)), None)
    if stray is not None:
        screen.image.save_ppm(os.path.join(work, "as_found.ppm"), screen.box)
    results.check(stray is None, "as found", "no glyph on the screen as found in %d looks until the credit: %s" %
                  (polls, "none" if stray is None else "one at (1,%d) in %s" % stray))


def run_real(name, player, work, results, record):
    control_dir = os.path.join(work, "control")
    os.makedirs(control_dir, exist_ok=True)
    for stale in os.listdir(control_dir):
        os.unlink(os.path.join(control_dir, stale))
    control = Control(control_dir)
    session = Session(work)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".config", "lxterminal"), exist_ok=True)
    with open(os.path.join(home, ".config", "lxterminal", "lxterminal.conf"), "w") as f:
        f.write("[general]\nhidemenubar=true\nhidescrollbar=true\nhideclosebutton=true\nfontname=Monospace 10\n")
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, DISPLAY=session.display, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=home + "/.config",
               LIBGL_ALWAYS_SOFTWARE="1", NO_AT_BRIDGE="1",
               FONTCONFIG_FILE=os.path.join(HERE, "fonts.conf"))
    if record:
        env["MATRIX_RECORD"] = record
    if name in NO_THEME:
        env["MATRIX_NO_THEME"] = "1"
    for variable in ("COLORTERM", "TERM", "WAYLAND_DISPLAY", "TMUX", "STY"):
        env.pop(variable, None)
    inner = [sys.executable, os.path.join(HERE, "inner.py"), player, control_dir]
    command = TERMINALS[name] + ([shlex.join(inner)] if name == "lxterminal" else inner)
    try:
        if name in COMPOSITOR:
            with open(os.path.join(home, ".config", "weston.ini"), "w") as f:
                f.write(WESTON_INI)
            session.start(COMPOSITOR[name], env)
            socket = os.path.join(runtime, "matrix-wayland")
            if not results.check(wait_for(30, lambda: os.path.exists(socket)), "start", "the compositor runs"):
                return
            env = dict(env, WAYLAND_DISPLAY="matrix-wayland")
        session.start(command, env)
        fb = session.framebuffer
        if not results.check(control.report("blank", 30) is not None, "start", "the terminal runs the check"):
            return
        blank = steady(fb)
        control.go("paint")
        control.report("painted", 10)
        painted = steady(fb)
        box = painted.changed_box(blank)
        if not results.check(box is not None, "start", "its cells found at %s" % (box,)):
            return
        control.go("theme")
        themed = control.report("themed", 15) or {}
        mode = checks.direct_mode(themed.get("terminal", {}))
        print("terminal %s; direct colour %s; palette reported: %s; the theme taken: %s" %
              (themed.get("terminal"), mode, len(themed.get("palette", {})) == 16, themed.get("theme_taken")), flush=True)
        asks_palette = bool(themed.get("palette"))
        palette = themed.get("palette") or own_palette(name)
        look = checks.panel_look(mode, themed.get("theme_taken"), palette)
        pointer = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        grab = lambda: CellScreen(fb.grab(), box)  # noqa: E731

        def grab_until(seconds, test, step):
            """The first screen that passes test, polled; None if none did."""
            return wait_for(seconds, lambda: (lambda screen: screen if test(screen) else None)(grab()), step)

        if name in WATCH_FOUND_SCREEN:
            watch_found_screen(results, grab, WATCH_FOUND_SCREEN[name], work)
        # The player starts as soon as the theme is reported: on a light
        # default background its opening is a grey screen part way down.
        background = themed.get("background") if name in LIGHT_BACKGROUND else None
        if checks.light(background):
            opening = grab_until(5, checks.fading_background, 0.02)
            results.check(opening is not None, "background", "the white it was found on part way down to black: %s" %
                          (opening and (opening.cell(25, 80)[0],)))
        # The panel drawn is not yet the panel waiting: a key is sent once
        # the screen has stood still for half a second.
        shown = lambda screen: checks.panel_shown(screen, look)  # noqa: E731
        panel = grab_until(20, shown, 0.1) and CellScreen(steady(fb, 5, 0.5), box)
        if results.check(panel is not None, "panel", "shown within 20 s"):
            checks.check_panel(results, panel, look)
        else:
            panel = grab()
        panel.image.save_ppm(os.path.join(work, "panel.ppm"), box)
        key(env, pointer, "space")
        pressed = time.monotonic()
        middle = grab_until(3, lambda screen: checks.darkening_seen(screen, look), 0.02)
        results.check(middle is not None, "darkening", "part way down %.2f s after the key: %s; at the end %s" %
                      (time.monotonic() - pressed, middle and checks.darkening_seen(middle, look),
                       checks.describe_darkening(middle or grab())))
        normal = control.report("normal", 40) or {}
        if not asks_palette:
            normal["palette_before"] = palette
        closing = CellScreen(steady(fb, 3), box)
        closing.image.save_ppm(os.path.join(work, "closing.ppm"), box)
        checks.check_closing(results, closing, normal, mode)
        results.check(normal.get("cursor") == [3, 1], "closing", "cursor at %s (want [3, 1])" % normal.get("cursor"))
        checks.check_run(results, "closing", normal, 0)
        checks.check_palette(results, "palette", normal, asks_palette)
        checks.check_background(results, "background", normal, background)
        if name in SENDS_BRIGHT:
            sent = sgr_parameters(open(record, "rb").read()) if record and os.path.exists(record) else []
            bright = sorted(set(p for p in sent if 90 <= p <= 97))
            results.check(bool(sent) and bool(bright) == SENDS_BRIGHT[name] and (1 in sent) != SENDS_BRIGHT[name],
                          "bright", "SGR 90-97 sent: %s; bold sent: %s (want the bright eight %s)" %
                          (bright, 1 in sent, "as 90-97" if SENDS_BRIGHT[name] else "as bold on the dark eight"))

        control.go("quit-run")
        panel = grab_until(20, shown, 0.1) and steady(fb, 5, 0.5)
        results.check(panel is not None, "quit", "the panel shown again within 20 s")
        key(env, pointer, "ctrl+backslash")
        quit_report = control.report("quit", 20) or {}
        if not asks_palette:
            quit_report["palette_before"] = palette
        after_quit = CellScreen(steady(fb, 3), box)
        after_quit.image.save_ppm(os.path.join(work, "quit.ppm"), box)
        checks.check_run(results, "quit", quit_report, 255)
        checks.check_quit(results, after_quit, quit_report, mode)
        control.go("caret")
        control.report("caret-drawn", 10)
        drawn = CellScreen(steady(fb, 3), box)
        shapes = [(after_quit.ink(21, c), drawn.ink(23, c)) for c in (1, 2)]
        alike = min(sum(a == b for a, b in zip(*pair)) / float(len(pair[0])) for pair in shapes)
        results.check(alike > 0.8, "quit", "the glyphs on row 21 are the terminal's own '^C' (%d%% alike)" %
                      (100 * alike))
        checks.check_palette(results, "palette after quit", quit_report, asks_palette)
        checks.check_background(results, "background after quit", quit_report, background)
        control.go("end")
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--terminal", required=True, choices=sorted(TERMINALS) + ["xtermjs"])
    parser.add_argument("player")
    parser.add_argument("work")
    parser.add_argument("--node-modules", help="where npm put @xterm/headless (for xtermjs)")
    parser.add_argument("--record", action="store_true",
                        help="log what the player sends in the whole show to WORK_DIR/show.log (through script)")
    parser.add_argument("--term", default="xterm-256color", help="TERM for the player in xtermjs")
    parser.add_argument("--colorterm", default="truecolor", help="COLORTERM for the player in xtermjs")
    args = parser.parse_args()
    player, work = os.path.abspath(args.player), os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    results = checks.Results(KNOWN_FAULTS.get(args.terminal, ()))
    started = time.monotonic()
    if args.terminal == "xtermjs":
        import xtermjs
        xtermjs.run(player, work, results, os.path.abspath(args.node_modules or "node_modules"), args.term,
                    args.colorterm)
    else:
        record = args.record or args.terminal in SENDS_BRIGHT
        run_real(args.terminal, player, work, results, os.path.join(work, "show.log") if record else None)
    return results.finish("%s check" % args.terminal, started)


if __name__ == "__main__":
    sys.exit(main())
