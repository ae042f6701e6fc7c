#!/usr/bin/env python3
"""The sizes docs/dos.md gives for MIREWAY.ZIP and what it holds are the
build's: "Measured: N bytes, holding MIREWAY.COM (N bytes), MIREWAY.ANS (N),
...".

usage: check_dos_sizes.py DOS_MD MIREWAY.ZIP
"""
import os
import re
import sys
import zipfile

from checks import expect, finish


def number(text):
    return int(text.replace(",", ""))


def main():
    doc, archive = sys.argv[1:3]
    with open(doc, encoding="utf-8") as f:
        text = " ".join(f.read().split())
    measured = re.search(r"Measured: ([\d,]+) bytes, holding (.*?\))\.", text)
    expect(measured, f"{doc} gives no 'Measured: N bytes, holding ...' line")
    if measured:
        expect(number(measured.group(1)) == os.path.getsize(archive),
               f"{doc} says MIREWAY.ZIP is {measured.group(1)} bytes, the build's is {os.path.getsize(archive)}")
        stated = {name: number(size) for name, size in re.findall(r"([A-Z_]+\.[A-Z]+) \(([\d,]+)", measured.group(2))}
        built = {member.filename: member.file_size for member in zipfile.ZipFile(archive).infolist()}
        expect(stated == built, f"{doc} says the archive holds {stated}, the build's holds {built}")
    finish(f"{doc}'s sizes are the build's: MIREWAY.ZIP {os.path.getsize(archive)} bytes and its members")


main()
