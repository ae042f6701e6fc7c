#!/usr/bin/env python3
"""MIREWAY.ZIP as board file areas and DOS unzippers take it: exactly its
four files under 8.3 upper-case names, deflated, with DOS timestamps and
attributes and no extra fields; FILE_ID.DIZ plain ASCII in at most 10 lines
of at most 45 columns; README.TXT in CP437 within 80 columns; both with CRLF
line ends; MIREWAY.COM the program as built; MIREWAY.ANS with its SAUCE
record. Prints the listing.

usage: check_dos_zip.py MIREWAY.ZIP MIREWAY.COM
"""
import re
import sys
import zipfile

from checks import expect, finish

MEMBERS = ["MIREWAY.COM", "MIREWAY.ANS", "FILE_ID.DIZ", "README.TXT"]
def lines_of(data, name):
    expect(data.endswith(b"\r\n"), f"{name} does not end with CRLF")
    expect(b"\n" not in data.replace(b"\r\n", b"") and b"\r" not in data.replace(b"\r\n", b""),
           f"{name} has a line end other than CRLF")
    return data.split(b"\r\n")[:-1]


def main():
    zip_path, com_path = sys.argv[1:3]
    with zipfile.ZipFile(zip_path) as archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        expect(names == MEMBERS, f"the archive holds {names}")
        for info in infos:
            expect(re.fullmatch(r"[A-Z0-9_]{1,8}\.[A-Z0-9_]{1,3}", info.filename), f"{info.filename} is not 8.3")
            expect(info.compress_type == zipfile.ZIP_DEFLATED, f"{info.filename} is not deflated")
            expect(info.create_system == 0, f"{info.filename} is made on system {info.create_system}, not DOS")
            expect(info.extra == b"", f"{info.filename} carries extra fields {info.extra!r}")
            expect(info.date_time[0] >= 1980, f"{info.filename}: {info.date_time}")
            print(f"{info.file_size:8d} {info.compress_size:8d}  {info.date_time[0]:04d}-{info.date_time[1]:02d}-"
                  f"{info.date_time[2]:02d} {info.date_time[3]:02d}:{info.date_time[4]:02d}  {info.filename}")
        if names != MEMBERS:
            finish("")  # the rest reads the members by name
        member = {name: archive.read(name) for name in MEMBERS}

    with open(com_path, "rb") as f:
        expect(member["MIREWAY.COM"] == f.read(), "MIREWAY.COM is not the program as built")
    panel = member["MIREWAY.ANS"]
    expect(len(panel) > 128 and panel[-128:].startswith(b"SAUCE00"), "MIREWAY.ANS has no SAUCE record")
    # The comment block, when there is one, stands between the end-of-file
    # mark and the record: "COMNT" and 64 bytes a line, as many as the
    # record's comment count says.
    comments = panel[-128 + 104] if len(panel) > 128 else 0
    block = 5 + 64 * comments if comments else 0
    start = len(panel) - 128 - block
    expect(start > 0 and panel[start - 1:start] == b"\x1a", "MIREWAY.ANS: no end-of-file mark before its SAUCE record")
    expect(not comments or panel[start:start + 5] == b"COMNT", "MIREWAY.ANS: its comment block is not where the record says")

    diz = lines_of(member["FILE_ID.DIZ"], "FILE_ID.DIZ")
    expect(1 <= len(diz) <= 10, f"FILE_ID.DIZ has {len(diz)} lines")
    for line in diz:
        expect(all(32 <= b < 127 for b in line), f"FILE_ID.DIZ: not plain ASCII: {line!r}")
        expect(len(line) <= 45, f"FILE_ID.DIZ: {len(line)} columns: {line!r}")

    readme = lines_of(member["README.TXT"], "README.TXT")
    text = b"\r\n".join(readme).decode("cp437")
    for line in readme:
        expect(len(line) <= 80, f"README.TXT: {len(line)} columns: {line!r}")
        expect(all(b >= 32 for b in line), f"README.TXT: a control character in {line!r}")
    for needed in ("MIREWAY /#", "386", "colour VGA", "255", "ERRORLEVEL"):
        expect(needed in text, f"README.TXT never says {needed!r}")

    total = sum(info.compress_size for info in infos)
    finish(f"MIREWAY.ZIP: {len(infos)} files, {total} bytes deflated")


main()
