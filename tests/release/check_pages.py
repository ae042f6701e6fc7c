#!/usr/bin/env python3
"""The manual pages as Debian's man shows them at 80 columns: no line wider
than that, and the footer naming the release (an empty .Os makes man print
"BSD General Commands Manual" and a "BSD" footer).

usage: check_pages.py VERSION PAGE...
"""
import os
import re
import subprocess
import sys

from checks import expect, finish


def main():
    version, pages = sys.argv[1], sys.argv[2:]
    environment = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0", LC_ALL="C.UTF-8")
    for page in pages:
        name = os.path.basename(page)
        text = subprocess.run(["man", "-l", page], env=environment, capture_output=True, text=True, check=True,
                              timeout=30).stdout
        # Bold and underline come as overstrikes (c BS c, _ BS c) even into a pipe.
        lines = [line for line in re.sub(".\b", "", text).splitlines()]
        while lines and not lines[-1].strip():
            lines.pop()
        while lines and not lines[0].strip():
            lines.pop(0)
        for number, line in enumerate(lines, 1):
            expect(len(line) <= 80, f"{name} line {number} is {len(line)} columns: {line.strip()[:60]!r}")
        expect("BSD" not in lines[0] and "BSD" not in lines[-1], f"{name}: header or footer says BSD")
        expect(lines[-1].startswith(f"mireway {version} "), f"{name}: footer {lines[-1].strip()!r}")
    finish(f"{len(pages)} manual pages fit 80 columns, their footers name mireway {version}")


main()
