#!/usr/bin/env python3
"""Packs MIREWAY.ZIP the way board file areas take it: 8.3 upper-case names,
deflate only, DOS timestamps and attributes and no Unix extra fields, so
any DOS unzipper reads it; the same inputs give the same bytes.

The description and the read-me are kept as UTF-8 text with Unix line ends
and go into the archive as CP437 with CRLF, as DOS and the boards read them.

usage: make_zip.py OUT_ZIP MIREWAY.COM MIREWAY.ANS FILE_ID.DIZ.in README.TXT.in
"""
import sys
import zipfile

# The release's date, as DOS keeps it (two-second steps, no time zone).
RELEASE_TIME = (2026, 12, 25, 12, 0, 0)
MSDOS = 0
ARCHIVE_ATTRIBUTE = 0x20


def dos_text(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def main():
    out, com, ans, diz, txt = sys.argv[1:6]
    with open(com, "rb") as f:
        program = f.read()
    with open(ans, "rb") as f:
        panel = f.read()
    members = [("MIREWAY.COM", program), ("MIREWAY.ANS", panel), ("FILE_ID.DIZ", dos_text(diz)),
               ("README.TXT", dos_text(txt))]
    with zipfile.ZipFile(out, "w") as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name, RELEASE_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = MSDOS
            info.external_attr = ARCHIVE_ATTRIBUTE
            archive.writestr(info, data, compresslevel=9)


main()
