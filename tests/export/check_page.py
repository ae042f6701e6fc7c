#!/usr/bin/env python3
"""Plays index.html from file:// in headless Chromium, driven over the
DevTools protocol on a pipe: the player's rows are read back at the panel's
pause and at the end, the screen's box measured in windows from 320x240 to
1920x1080, the keys and clicks a visitor gives tried, and the panel's glyphs
compared with the PNG drawn in the same font. Screenshots are saved.

usage: check_page.py CHROMIUM EXPORTER OUT_DIR (the export and the
screenshots go into OUT_DIR)"""
import json
import pathlib
import subprocess
import sys
import tempfile
import time

from devtools import Browser, click, key, screenshot, tap
from png_pixels import read_png

PANEL_ROW = "opped by quillmonte and some fools like pendrake, zonkwell,"
CLOSING_ROW = "mireway - 0105 550100"
CREDIT_ROW = "code by korvath"
SIZES = [(320, 240), (568, 320), (320, 568), (800, 450), (1366, 657), (1920, 1080), (3840, 2160)]
PHONES = [(568, 320), (320, 568)]
PAGE_FONT = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf"
BAR_PX = 28  # the page's bar under the screen


ROWS = "Array.from(document.querySelectorAll('.ap-line')).map(function (l) { return l.textContent; })"

# Where the screen, its first and last rows and the bar's controls stand.
LAYOUT = """(function () {
  function box(e) {
    if (!e || e.hidden) return null;
    var r = e.getBoundingClientRect();
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
  }
  var lines = document.querySelectorAll('.ap-line');
  return {screen: box(document.querySelector('.ap-term')), player: box(document.querySelector('.ap-player')),
          first: box(lines[0]), last: box(lines[lines.length - 1]), rows: lines.length,
          hint: box(document.getElementById('hint')), again: box(document.getElementById('again')),
          width: innerWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth,
          scrollHeight: document.documentElement.scrollHeight, scrollX: scrollX, scrollY: scrollY,
          fullscreen: !!document.fullscreenElement};
})()"""


def wait_for_row(browser, wanted, seconds):
    deadline = time.monotonic() + seconds
    rows = []
    while time.monotonic() < deadline:
        rows = browser.evaluate(ROWS) or []
        if any(wanted in row for row in rows):
            return rows
        time.sleep(0.05)
    raise AssertionError(f"no row with {wanted!r} within {seconds} s; the rows were:\n" + "\n".join(rows))


def resize(browser, width, height):
    """The window at WIDTHxHEIGHT, once the page has laid itself out again:
    the screen's box the same in two readings in a row. The phone-sized
    ones as a phone's browser, held either way, with a touch screen."""
    phone = (width, height) in PHONES
    browser.send("Emulation.setTouchEmulationEnabled", {"enabled": phone})
    browser.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                        "deviceScaleFactor": 2 if phone else 1, "mobile": phone})
    deadline = time.monotonic() + 5
    before = None
    while time.monotonic() < deadline:
        layout = browser.evaluate(LAYOUT)
        if layout["width"] == width and layout["height"] == height and layout == before:
            return layout
        before = layout
        time.sleep(0.05)
    return before


def player_time(browser, at, seconds):
    """The player's time once it has reached AT, or where it stands after
    SECONDS if it does not."""
    deadline = time.monotonic() + seconds
    now = browser.evaluate("window.mirewayPlayer.getCurrentTime()")
    while now < at and time.monotonic() < deadline:
        time.sleep(0.05)
        now = browser.evaluate("window.mirewayPlayer.getCurrentTime()")
    return now


def inside(box, width, height, slack=0.5):
    return (box is not None and box["left"] >= -slack and box["top"] >= -slack and box["right"] <= width + slack
            and box["bottom"] <= height + slack)


def fit_checks(layout, width, height, phase):
    """The whole screen in the window, as large as the window allows one
    way, nothing to scroll; the row the phase shows inside too."""
    screen, name = layout["screen"], f"{width}x{height} at the {phase}"
    filled = screen and (screen["right"] - screen["left"] >= 0.98 * width or
                         screen["bottom"] - screen["top"] >= 0.98 * (height - BAR_PX))
    aspect = screen and abs((screen["right"] - screen["left"]) / (screen["bottom"] - screen["top"]) - 1.6) < 0.01
    control = layout["hint"] if phase == "panel" else layout["again"]
    return [
        (f"{name}: the screen inside the window", inside(screen, width, height)),
        (f"{name}: the screen inside the player's box", inside(screen, layout["player"]["right"] + 0.5,
                                                               layout["player"]["bottom"] + 0.5)),
        (f"{name}: 25 rows, the first and last inside the screen",
         layout["rows"] == 25 and inside(layout["first"], width, height) and inside(layout["last"], width, height)
         and layout["first"]["top"] >= screen["top"] - 0.5 and layout["last"]["bottom"] <= screen["bottom"] + 0.5),
        (f"{name}: as large as the window allows, at 640:400", bool(filled and aspect)),
        (f"{name}: nothing to scroll", layout["scrollWidth"] <= width and layout["scrollHeight"] <= height
         and layout["scrollX"] == 0 and layout["scrollY"] == 0),
        (f"{name}: " + ("the hint" if phase == "panel" else "the replay button") + " in sight",
         inside(control, width, height)),
    ]


def differing_cells(shot, panel, left, top):
    """Cells of the 8x16-pixel screen at LEFT,TOP in SHOT whose lit pixels
    differ from the first eight columns of PANEL's 9x16 cells."""
    faults = []
    for row in range(25):
        for column in range(80):
            for y in range(16):
                seen = [max(shot[top + row * 16 + y][left + column * 8 + x]) > 64 for x in range(8)]
                drawn = [max(panel[row * 16 + y][column * 9 + x]) > 64 for x in range(8)]
                if seen != drawn:
                    faults.append((row + 1, column + 1))
                    break
    return faults


def key_time(cast_path):
    """When the export's key comes: its hold, 3 s, after the marker."""
    for line in pathlib.Path(cast_path).read_text().splitlines()[1:]:
        event = json.loads(line)
        if event[1] == "m":
            return event[0] + 3.0
    raise AssertionError("no marker in the cast")


def main():
    chromium, exporter, shots = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3]).resolve()
    subprocess.run([exporter, str(shots)], check=True)
    # The pictures in the page's own font, for the glyphs' comparison.
    subprocess.run([exporter, "--font", PAGE_FONT, str(shots / "page-font")], check=True)
    page = shots / "index.html"
    key_at = key_time(shots / "show.cast")
    checks = []
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(chromium, profile)
        try:
            targets = browser.send("Target.getTargets")["targetInfos"]
            target = next(t["targetId"] for t in targets if t["type"] == "page")
            browser.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                           session=False)["sessionId"]
            browser.send("Page.enable")
            browser.send("Network.enable")
            resize(browser, 1000, 700)
            browser.send("Page.navigate", {"url": page.as_uri()})

            # The panel stands and the player holds there, past the moment
            # the show itself would have gone on, in every window.
            wait_for_row(browser, PANEL_ROW, 30)
            player_time(browser, key_at - 3.0, 30)
            paused_at = browser.evaluate("window.mirewayPlayer.getCurrentTime()")
            for width, height in SIZES:
                checks += fit_checks(resize(browser, width, height), width, height, "panel")
                screenshot(browser, shots / f"page-panel-{width}x{height}.png")
            held = browser.evaluate(ROWS) or []
            checks += [
                ("the panel's rows at the marker", any(PANEL_ROW in row for row in held)),
                ("the player paused at the marker",
                 paused_at == browser.evaluate("window.mirewayPlayer.getCurrentTime()")),
                ("the panel's frame in full", any("`--------//" in row for row in held)),
            ]
            # At 640x428 a cell is 8x16 pixels: the glyphs are the font's.
            layout = resize(browser, 640, 400 + BAR_PX)
            shot = read_png(screenshot(browser, shots / "page-panel.png"))
            panel = read_png((shots / "page-font" / "panel.png").read_bytes())
            faults = differing_cells(shot, panel, round(layout["screen"]["left"]), round(layout["screen"]["top"]))
            checks.append((f"the panel's glyphs those of the page's font ({len(faults)} cells differ"
                           + (f", the first at row,column {faults[:5]}" if faults else "") + ")", not faults))
            # The panel's background is black throughout, the blanks a mode
            # set's clear left as much as those drawn over.
            grey = sum(1 for row in shot[:400] for pixel in row[:640] if 0 < max(pixel) <= 64)
            checks.append((f"the panel's background black ({grey} pixels not)", grey == 0))

            # A click goes on; after it, Space, Left and f neither pause,
            # seek nor go full screen, and nothing scrolls.
            resize(browser, 1000, 700)
            click(browser, 500, 300)
            key(browser, " ", "Space", 32, " ")
            key(browser, "ArrowLeft", "ArrowLeft", 37)
            key(browser, "f", "KeyF", 70, "f")
            went_on = player_time(browser, key_at, 2)
            checks.append(("a click at the panel goes on from the key's moment", went_on >= key_at))
            later = player_time(browser, went_on + 0.25, 4)
            layout = browser.evaluate(LAYOUT)
            checks.append(("Space, Left and f after the click: still playing, nothing seeked back",
                           later > went_on + 0.2))
            checks.append(("... no full screen, nothing scrolled",
                           not layout["fullscreen"] and layout["scrollY"] == 0 and layout["scrollX"] == 0))

            rows = wait_for_row(browser, CLOSING_ROW, 30)
            while browser.evaluate("document.getElementById('again').hidden"):
                time.sleep(0.05)
            screenshot(browser, shots / "page-closing.png")
            checks.append(("the closing line on the first row", rows[0].startswith(CLOSING_ROW)))
            checks.append(("nothing of the panel left", not any(PANEL_ROW in row for row in rows)))
            for width, height in SIZES:
                checks += fit_checks(resize(browser, width, height), width, height, "end")
                screenshot(browser, shots / f"page-closing-{width}x{height}.png")

            # The replay button by keyboard: Tab reaches it, its focus ring
            # shows, Enter plays the show again. A key typed during the
            # credit then ends the panel's wait the moment it is complete.
            resize(browser, 1000, 700)
            for _ in range(8):
                if browser.evaluate("document.activeElement.id") == "again":
                    break
                key(browser, "Tab", "Tab", 9)
            checks.append(("Tab reaches the replay button, with a focus ring and a label",
                           browser.evaluate("(function (b) { return b === document.activeElement &&"
                                            " b.matches(':focus-visible') && getComputedStyle(b).outlineStyle"
                                            " !== 'none' && b.textContent.length > 0; })"
                                            "(document.getElementById('again'))")))
            focusable = browser.evaluate("Array.from(document.querySelectorAll('#show [tabindex]'))"
                                         ".filter(function (e) { return e.tabIndex >= 0; }).length")
            checks.append(("nothing of the player in the tab order", focusable == 0))
            key(browser, "Enter", "Enter", 13, "\r")
            wait_for_row(browser, CREDIT_ROW, 10)
            key(browser, "x", "KeyX", 88, "x")
            wait_for_row(browser, PANEL_ROW, 30)
            at = player_time(browser, key_at, 2)
            checks.append(("played again; a key typed during the credit goes on once the panel is complete",
                           at >= key_at))

            # On a phone: a tap on the replay button plays it again, and a
            # tap on the screen at the panel goes on.
            while browser.evaluate("document.getElementById('again').hidden"):
                time.sleep(0.05)
            layout = resize(browser, *PHONES[0])
            again = layout["again"]
            tap(browser, (again["left"] + again["right"]) / 2, (again["top"] + again["bottom"]) / 2)
            wait_for_row(browser, PANEL_ROW, 30)
            player_time(browser, key_at - 3.0, 30)
            tap(browser, PHONES[0][0] / 2, PHONES[0][1] / 3)
            at = player_time(browser, key_at, 2)
            checks.append(("on a phone, a tap plays it again and a tap at the panel goes on", at >= key_at))
            # Without scripts: the panel as the inlined PNG, whole in the
            # window; and the tags a link's preview is made from.
            browser.send("Emulation.setScriptExecutionDisabled", {"value": True})
            resize(browser, 568, 320)
            browser.send("Page.navigate", {"url": page.as_uri()})
            still = None
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not (still and still["width"] == 720):
                time.sleep(0.05)
                still = browser.evaluate("(function (i) { if (!i || !i.complete) return null;"
                                         " var r = i.getBoundingClientRect(); return {width: i.naturalWidth,"
                                         " left: r.left, top: r.top, right: r.right, bottom: r.bottom}; })"
                                         "(document.getElementById('still'))")
            checks.append(("without scripts, the panel's PNG inlined and inside the window",
                           bool(still) and still["width"] == 720 and inside(still, 568, 320)))
            tags = browser.evaluate("Array.from(document.querySelectorAll('meta[property^=\"og:\"],"
                                    " meta[name=description]')).map(function (m) {"
                                    " return (m.getAttribute('property') || m.name) + '=' + m.content; })")
            checks.append(("a description and og: title, description and image panel.png",
                           all(any(t.startswith(prefix) for t in tags) for prefix in
                               ("description=", "og:title=", "og:description=", "og:image=panel.png"))))
            # Whole in itself: the page asked for nothing but itself and data: URLs.
            outside = [url for url in browser.requests if not url.startswith(("file:", "data:"))]
            checks.append(("no request beyond the file and its data: URLs" + (f" ({outside})" if outside else ""),
                           bool(browser.requests) and not outside))
        finally:
            browser.close()
    failures = 0
    for name, ok in checks:
        print(("ok    " if ok else "FAIL  ") + name)
        failures += not ok
    print(f"{len(checks) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
