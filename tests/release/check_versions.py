#!/usr/bin/env python3
"""One version, the one project() sets: every place that states it (the
manual pages, the README and the documents, the Debian changelog's latest
entry, the DOS archive's description and read-me, the tests' npm
manifest) states that one and no other. The programs' --version is checked
against the same by check_command_lines.py.

usage: check_versions.py VERSION SOURCE_DIR
"""
import os
import re
import sys

from checks import expect, finish

# Where the version is stated, and how it is written there.
PLACES = {
    "man/mireway.1": [r"^\.Os mireway (\S+)$", r"mireway (\d+\.\d+\.\d+)"],
    "man/mireway-door.1": [r"^\.Os mireway (\S+)$", r"mireway-door (\d+\.\d+\.\d+)"],
    "man/mireway-export.1": [r"^\.Os mireway (\S+)$", r"mireway-export (\d+\.\d+\.\d+)"],
    "README.md": [r"mireway_(\d+\.\d+\.\d+)_amd64", r"mireway-door (\d+\.\d+\.\d+)"],
    "docs/terminal.md": [r"mireway (\d+\.\d+\.\d+)"],
    "docs/door.md": [r"mireway-door (\d+\.\d+\.\d+)"],
    "docs/export.md": [r"mireway-export (\d+\.\d+\.\d+)"],
    "debian/changelog": [r"\Amireway \(([^)]+)\)"],
    "dist/dos/FILE_ID.DIZ.in": [r"board ad v(\d+\.\d+\.\d+)"],
    "dist/dos/README.TXT.in": [r"MIREWAY (\d+\.\d+\.\d+)"],
    "package.json": [r'"version": "([^"]+)"'],
}


def main():
    version, source = sys.argv[1], sys.argv[2]
    for path, patterns in PLACES.items():
        with open(os.path.join(source, path), encoding="utf-8") as f:
            text = f.read()
        for pattern in patterns:
            found = re.findall(pattern, text, re.MULTILINE)
            expect(found, f"{path} states no version as {pattern}")
            for stated in found:
                expect(stated == version, f"{path} says {stated}, project() {version}")
    finish(f"{len(PLACES)} files state version {version}, as project() does")


main()
