#!/usr/bin/env python3
"""The pictures kept in the tree are what the exporter makes today: the
README's docs/panel.png and MIREWAY.ZIP's MIREWAY.ANS (the panel as ANSI
art). scripts/update-art.sh writes them afresh.

usage: check_art.py EXPORTER SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile

KEPT = {"panel.png": "docs/panel.png", "panel.ans": "dist/dos/MIREWAY.ANS"}


def main():
    exporter, source = sys.argv[1:3]
    stale = []
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([exporter, out], check=True, timeout=60)
        for made, kept in KEPT.items():
            with open(os.path.join(out, made), "rb") as a, open(os.path.join(source, kept), "rb") as b:
                if a.read() != b.read():
                    stale.append(kept)
    for path in stale:
        print(f"FAIL: {path} is not what the exporter makes; run scripts/update-art.sh")
    if stale:
        sys.exit(1)
    print("docs/panel.png and dist/dos/MIREWAY.ANS are a fresh export's")


main()
