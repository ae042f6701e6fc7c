#!/usr/bin/env python3
"""Checks what the DOSBox sessions of tests/dos/vga.bat and no_retrace.bat
left behind.

Usage: check_dos_runs.py VGA_DIR NO_RETRACE_DIR FAILING_ELF

Every check prints one line; the exit status is the number of failures."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dos_dump  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

# The show's length by its script: five darkenings of 64 retraces at the text
# mode's 70.086 Hz, and the holding times.
FRAME_RATE_HZ = 25_175_000 / (800 * 449)
SCRIPT_WAITS_MS = (1000, 1350, 300, 65, 500, 1000, 50)
EXPECTED_SHOW_S = 5 * 64 / FRAME_RATE_HZ + sum(SCRIPT_WAITS_MS) / 1000
BIOS_TICK_S = 65536 / 1_193_182
TICKS_PER_DAY = 0x1800B0
# Without a retrace signal every wait gives up after four frames.
BOUNDED_RETRACE_WAIT_S = 4 / 70
EXPECTED_NO_RETRACE_SHOW_S = 5 * 64 * BOUNDED_RETRACE_WAIT_S + sum(SCRIPT_WAITS_MS) / 1000

# The line the switch writes, behind "- ".
IDENTIFICATION_TEXT = "mireway board ad 1.0"

failures = 0
passes = 0


def check(name, ok, detail=""):
    global failures, passes
    print(f"{'ok  ' if ok else 'FAIL'} {name}" + (f": {detail}" if detail and not ok else ""))
    failures += not ok
    passes += bool(ok)


def screen_diff(expected, actual):
    """Differing lines, '?' in the expected characters matching anything."""
    diff = []
    want, got = expected.splitlines(), actual.splitlines()
    for number, (w, g) in enumerate(zip(want, got), 1):
        if len(w) != len(g) or any(a != "?" and a != b for a, b in zip(w, g)):
            diff.append(f"line {number}\n  want {w}\n  got  {g}")
    if len(want) != len(got):
        diff.append(f"{len(want)} lines wanted, {len(got)} found")
    return "\n".join(diff)


def check_screen(name, dump, fixture):
    diff = screen_diff(dos_dump.read_fixture(os.path.join(FIXTURES, fixture)), dump.screen())
    check(f"{name}: screen matches {fixture}", not diff, "\n" + diff)


def check_vectors(name, before, after):
    changed = [f"{n:02X}h {before.vectors[n][0]:04X}:{before.vectors[n][1]:04X}"
               f" -> {after.vectors[n][0]:04X}:{after.vectors[n][1]:04X}"
               for n in range(256) if before.vectors[n] != after.vectors[n]]
    check(f"{name}: all 256 vectors as before", not changed, ", ".join(changed))


def called_function_before(elf, offset):
    """The function called by the instruction that ends at `offset`."""
    listing = subprocess.run(["objdump", "-d", "-C", "--no-show-raw-insn", "-M", "i8086", elf],
                             check=True, capture_output=True, text=True).stdout
    instructions = re.findall(r"^\s+([0-9a-f]+):\t(.*)$", listing, re.M)
    for (address, text), (next_address, _) in zip(instructions, instructions[1:]):
        if int(next_address, 16) == offset:
            match = re.search(r"call\w*\s+[0-9a-f]+ <(.*)>", text)
            return match[1] if match else text
    return None


def check_identification_line(path):
    """The /# run on a screen found in 9Eh with the cursor on the bottom row:
    the line scrolls the screen up one row and is written in 1Eh, the found
    attribute without its blink bit; the rest of the screen is as found."""
    found = dos_dump.read_dump(path("FOUND.BIN"))
    snap = open(path("BOTTOM.BIN"), "rb").read()
    code, _ = dos_dump.read_record(path("IDENT.TXT"))
    check("/# on the bottom row: exit code 0", code == 0, f"got {code}")
    check("/# on the bottom row: screen found in 9Eh, cursor at (1, 25)",
          found.text[1] == 0x9E and (found.cursor_column, found.cursor_row) == (1, 25))
    row_bytes = dos_dump.COLUMNS * 2
    line = b"".join(bytes([ord(c), 0x1E]) for c in "- " + IDENTIFICATION_TEXT)
    expected = bytearray(found.text[row_bytes:] + bytes([ord(" "), 0x1E]) * dos_dump.COLUMNS)
    expected[23 * row_bytes : 23 * row_bytes + len(line)] = line
    got_rows = [snap[r * row_bytes : (r + 1) * row_bytes] for r in range(dos_dump.ROWS)]
    want_rows = [bytes(expected[r * row_bytes : (r + 1) * row_bytes]) for r in range(dos_dump.ROWS)]
    wrong = [f"row {r + 1}: {got_rows[r][0::2].decode('cp437')!r} in {got_rows[r][1::2][:24].hex()}..."
             for r in range(dos_dump.ROWS) if got_rows[r] != want_rows[r]]
    check("/# on the bottom row: line on row 24 in 1Eh, the screen scrolled, row 25 blank in 1Eh",
          not wrong, "\n" + "\n".join(wrong))
    check("/# on the bottom row: cursor at (1, 25) after the line", snap[4000:4002] == bytes([0, 24]),
          f"column, row from 0: {tuple(snap[4000:4002])}")
    check_screen("/# on the bottom row, at the end", dos_dump.read_dump(path("IDENT.BIN")), "closing.screen")

    code, _ = dos_dump.read_record(path("MODE13.TXT"))
    check("/# in mode 13h, Ctrl-C at the panel: exit code 0", code == 0, f"got {code}")
    diff = screen_diff(dos_dump.read_fixture(os.path.join(FIXTURES, "switch_after_mode_13h.screen")),
                       dos_dump.snapshot_screen(path("SNAP.BIN")))
    check("/# in mode 13h: screen before the opening's mode set matches switch_after_mode_13h.screen",
          not diff, "\n" + diff)
    check_screen("/# in mode 13h, at the end", dos_dump.read_dump(path("MODE13.BIN")), "closing.screen")


def seconds_between(first, second):
    return (second - first) % TICKS_PER_DAY * BIOS_TICK_S


def check_no_retrace(run_dir):
    path = lambda name: os.path.join(run_dir, name)
    _, start_ticks = dos_dump.read_record(path("START.TXT"))
    code, ticks = dos_dump.read_record(path("END.TXT"))
    show_s = seconds_between(start_ticks, ticks)
    print(f"     without a retrace the show took {show_s:.3f} s; with every wait at its bound,"
          f" {EXPECTED_NO_RETRACE_SHOW_S:.3f} s")
    check("no retrace signal: the show ends, exit code 0", code == 0, f"got {code}")
    check("no retrace signal: at most 25% past every wait at its bound",
          show_s <= 1.25 * EXPECTED_NO_RETRACE_SHOW_S)


def main():
    run_dir, no_retrace_dir, failing_elf = sys.argv[1:4]
    path = lambda name: os.path.join(run_dir, name)

    before = dos_dump.read_dump(path("BEFORE.BIN"))
    default_dac = before.dac  # as DOSBox's own mode 3 set left it at boot
    check("boot: DAC holds the EGA colours in 0-63 and black above",
          default_dac[7] == (42, 42, 42) and default_dac[63] == (63, 63, 63) and
          all(entry == (0, 0, 0) for entry in default_dac[64:]))

    _, start_ticks = dos_dump.read_record(path("START.TXT"))
    for run, fixture in (("plain run", "PLAIN"), ("run with /#", "SWITCH"), ("F11 at the panel", "F11")):
        code, ticks = dos_dump.read_record(path(f"{fixture}.TXT"))
        dump = dos_dump.read_dump(path(f"{fixture}.BIN"))
        check(f"{run}: exit code 0", code == 0, f"got {code}")
        check_screen(run, dump, "closing.screen")
        check(f"{run}: default DAC", dump.dac == default_dac)
        check(f"{run}: video mode 3", dump.video_mode == 3, f"got {dump.video_mode}")
        check_vectors(run, before, dump)
        if fixture == "PLAIN":
            show_s = seconds_between(start_ticks, ticks)
            print(f"     plain run took {show_s:.3f} s, the script says {EXPECTED_SHOW_S:.3f} s")
            check("plain run: duration within 3% of the script",
                  abs(show_s - EXPECTED_SHOW_S) <= 0.03 * EXPECTED_SHOW_S)

    check_identification_line(path)

    for run, hook_dump, fixture, screen in (
            ("break at the key wait", "KEYHOOK", "BREAK", "break_at_key_wait.screen"),
            ("break by the timer after the credit", "TICKHOOK", "TICKBRK", "break_after_credit.screen")):
        hooked = dos_dump.read_dump(path(f"{hook_dump}.BIN"))
        code, _ = dos_dump.read_record(path(f"{fixture}.TXT"))
        dump = dos_dump.read_dump(path(f"{fixture}.BIN"))
        check(f"{run}: exit code 255", code == 255, f"got {code}")
        check_screen(run, dump, screen)
        check(f"{run}: keyboard buffer flushed", not dump.keys_waiting)
        check_vectors(run, hooked, dump)

    code, _ = dos_dump.read_record(path("FAIL.TXT"))
    dump = dos_dump.read_dump(path("FAIL.BIN"))
    report = open(path("REPORT.TXT"), "rb").read()
    match = re.fullmatch(rb"Runtime error 042 at ([0-9A-F]{4}):([0-9A-F]{4})\.\r\n", report)
    check("failed write: exit code 42", code == 42, f"got {code}")
    check("failed write: the report alone on standard output", match is not None, repr(report))
    if match:
        segment, offset = int(match[1], 16), int(match[2], 16)
        called = called_function_before(failing_elf, offset)
        check("failed write: the report's offset follows a call of CheckIoResult",
              called == "CheckIoResult()", f"{offset:04X} follows {called!r}")
        check("failed write: the report's segment is the program's", segment not in (0, 0xFFFF),
              f"{segment:04X}")
    check_vectors("failed write", dos_dump.read_dump(path("TICKHOOK.BIN")), dump)

    check_no_retrace(no_retrace_dir)

    print(f"dosbox: {passes} passed, {failures} failed")
    return failures


if __name__ == "__main__":
    sys.exit(min(main(), 255))
