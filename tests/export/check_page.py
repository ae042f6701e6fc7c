#!/usr/bin/env python3
"""Plays index.html from file:// in headless Chromium, driven over the
DevTools protocol on a pipe: the player's rows are read back at the panel's
pause and again after a key, and a screenshot of each is saved.

usage: check_page.py CHROMIUM EXPORTER OUT_DIR (the export and the
screenshots go into OUT_DIR)"""
import fcntl
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

PANEL_ROW = "opped by quillmonte and some fools like pendrake, zonkwell,"
CLOSING_ROW = "mireway - 0105 550100"


class Browser:
    """Chromium with --remote-debugging-pipe: it reads commands from fd 3 and
    writes replies and events to fd 4, each a JSON text ended by a NUL."""

    def __init__(self, chromium, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # The child's fds 3 and 4 must be these two ends exactly: first out
        # of the way of 3 and 4, then onto them.
        child_read = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)
        child_write = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
        os.close(to_browser_read)
        os.close(from_browser_write)

        def arrange():
            os.dup2(child_read, 3)
            os.dup2(child_write, 4)
            os.close(child_read)
            os.close(child_write)

        self.process = subprocess.Popen(
            [chromium, "--headless", "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
             "--no-first-run", "--disable-extensions", "--user-data-dir=" + profile,
             "--window-size=1000,700", "--hide-scrollbars", "about:blank"],
            preexec_fn=arrange, close_fds=False, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(child_read)
        os.close(child_write)
        os.set_inheritable(self.to_browser, False)
        os.set_inheritable(self.from_browser, False)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.requests = []  # every URL the page asked for

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        message = json.loads(text)
        if message.get("method") == "Network.requestWillBeSent":
            self.requests.append(message["params"]["request"]["url"])
        return message

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        return result["result"].get("value")

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


ROWS = "Array.from(document.querySelectorAll('.ap-line')).map(function (l) { return l.textContent; })"


def wait_for_row(browser, wanted, seconds):
    deadline = time.monotonic() + seconds
    rows = []
    while time.monotonic() < deadline:
        rows = browser.evaluate(ROWS) or []
        if any(wanted in row for row in rows):
            return rows
        time.sleep(0.1)
    raise AssertionError(f"no row with {wanted!r} within {seconds} s; the rows were:\n" + "\n".join(rows))


def screenshot(browser, path):
    import base64
    data = browser.send("Page.captureScreenshot", {"format": "png"})["data"]
    pathlib.Path(path).write_bytes(base64.b64decode(data))


def main():
    chromium, exporter, shots = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3]).resolve()
    subprocess.run([exporter, str(shots)], check=True)
    page = shots / "index.html"
    failures = 0
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(chromium, profile)
        try:
            targets = browser.send("Target.getTargets")["targetInfos"]
            target = next(t["targetId"] for t in targets if t["type"] == "page")
            browser.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                           session=False)["sessionId"]
            browser.send("Page.enable")
            browser.send("Network.enable")
            browser.send("Page.navigate", {"url": page.as_uri()})

            # The panel stands and the player holds there, past the moment
            # the show itself would have gone on.
            rows = wait_for_row(browser, PANEL_ROW, 30)
            time.sleep(1.0)
            held = browser.evaluate(ROWS) or []
            paused_at = browser.evaluate("window.mirewayPlayer.getCurrentTime()")
            time.sleep(0.5)
            still_at = browser.evaluate("window.mirewayPlayer.getCurrentTime()")
            screenshot(browser, shots / "page-panel.png")
            checks = [
                ("the panel's rows at the marker", any(PANEL_ROW in row for row in held)),
                ("the player paused at the marker", paused_at == still_at),
                ("the panel's frame in full", any("`--------//" in row for row in held)),
            ]
            # A key goes on; the show ends on its closing line.
            for kind in ("keyDown", "keyUp"):
                browser.send("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                                        "windowsVirtualKeyCode": 13})
            rows = wait_for_row(browser, CLOSING_ROW, 30)
            screenshot(browser, shots / "page-closing.png")
            checks.append(("the closing line on the first row", rows[0].startswith(CLOSING_ROW)))
            checks.append(("nothing of the panel left", not any(PANEL_ROW in row for row in rows)))
            # Whole in itself: the page asked for nothing but itself and data: URLs.
            outside = [url for url in browser.requests if not url.startswith(("file:", "data:"))]
            checks.append(("no request beyond the file and its data: URLs" + (f" ({outside})" if outside else ""),
                           bool(browser.requests) and not outside))
        finally:
            browser.close()
    for name, ok in checks:
        print(("ok    " if ok else "FAIL  ") + name)
        failures += not ok
    print(f"{len(checks) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
