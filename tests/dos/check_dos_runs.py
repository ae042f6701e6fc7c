#!/usr/bin/env python3
"""Checks what the DOSBox sessions of tests/dos/vga.bat and no_retrace.bat
left behind.

Usage: check_dos_runs.py VGA_DIR NO_RETRACE_DIR MODES_DIR FAILING_ELF PROGRAM_ELF

Every check prints one line; the exit status is the number of failures."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dos_dump  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
# The emulated PC's golden screens, for what both platforms must show alike.
SHARED_FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")

# The show's length by its script: five darkenings of 64 retraces at the text
# mode's 70.086 Hz, and the holding times.
FRAME_RATE_HZ = 25_175_000 / (800 * 449)
SCRIPT_WAITS_MS = (1000, 1350, 300, 65, 500, 1000, 50)
EXPECTED_SHOW_S = 5 * 64 / FRAME_RATE_HZ + sum(SCRIPT_WAITS_MS) / 1000
BIOS_TICK_S = 65536 / 1_193_182
TICKS_PER_DAY = 0x1800B0
# Without a retrace signal the first wait gives up after four frames; a frame
# clock of the same rate stands in for the retrace from then on.
BOUNDED_RETRACE_WAIT_S = 4 / 70
RETRACE_CALLS = 350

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
    """The /# run on a screen found in 9Eh with the cursor on the bottom row,
    its cell alone in CBh: the line scrolls the screen up one row and is
    written in 4Bh, the cursor cell's attribute without its blink bit; the
    rest of the screen is as found."""
    found = dos_dump.read_dump(path("FOUND.BIN"))
    snap = open(path("BOTTOM.BIN"), "rb").read()
    code, _ = dos_dump.read_record(path("IDENT.TXT"))
    check("/# on the bottom row: exit code 0", code == 0, f"got {code}")
    check("/# on the bottom row: screen found in 9Eh, cursor at (1, 25) on the one cell in CBh",
          found.text[1] == 0x9E and found.text[24 * 160 + 3] == 0x9E and found.text[23 * 160 + 1] == 0x9E and
          found.text[24 * 160 + 1] == 0xCB and (found.cursor_column, found.cursor_row) == (1, 25))
    row_bytes = dos_dump.COLUMNS * 2
    line = b"".join(bytes([ord(c), 0x4B]) for c in "- " + IDENTIFICATION_TEXT)
    expected = bytearray(found.text[row_bytes:] + bytes([ord(" "), 0x4B]) * dos_dump.COLUMNS)
    expected[23 * row_bytes : 23 * row_bytes + len(line)] = line
    got_rows = [snap[r * row_bytes : (r + 1) * row_bytes] for r in range(dos_dump.ROWS)]
    want_rows = [bytes(expected[r * row_bytes : (r + 1) * row_bytes]) for r in range(dos_dump.ROWS)]
    wrong = [f"row {r + 1}: {got_rows[r][0::2].decode('cp437')!r} in {got_rows[r][1::2][:24].hex()}..."
             for r in range(dos_dump.ROWS) if got_rows[r] != want_rows[r]]
    check("/# on the bottom row: line on row 24 in 4Bh, the screen scrolled, row 25 blank in 4Bh",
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


def check_retrace_calls(name, run_dir, expected_s):
    _, before = dos_dump.read_record(os.path.join(run_dir, "RETRACE0.TXT"))
    _, after = dos_dump.read_record(os.path.join(run_dir, "RETRACE1.TXT"))
    took_s = seconds_between(before, after)
    print(f"     {name}: {RETRACE_CALLS} retrace waits took {took_s:.3f} s, {expected_s:.3f} s expected")
    check(f"{name}: {RETRACE_CALLS} retrace waits back to back within 3% of as many frames",
          abs(took_s - expected_s) <= 0.03 * expected_s, f"{took_s:.3f} s")


def check_no_retrace(run_dir, vga_show_s):
    path = lambda name: os.path.join(run_dir, name)
    _, start_ticks = dos_dump.read_record(path("START.TXT"))
    code, ticks = dos_dump.read_record(path("END.TXT"))
    show_s = seconds_between(start_ticks, ticks)
    print(f"     without a retrace the show took {show_s:.3f} s; with a VGA {vga_show_s:.3f} s")
    check("no retrace signal: the show ends, exit code 0", code == 0, f"got {code}")
    check("no retrace signal: the show within 5% of the show with a VGA",
          abs(show_s - vga_show_s) <= 0.05 * vga_show_s, f"{show_s:.3f} s")
    check_retrace_calls("no retrace signal", run_dir,
                        BOUNDED_RETRACE_WAIT_S + (RETRACE_CALLS - 1) / FRAME_RATE_HZ)


def symbol_address(elf, name):
    listing = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    match = re.search(rf"^([0-9a-f]+) \w {name}$", listing, re.M)
    return int(match[1], 16) if match else None


def check_vectors_while_running(path, program_elf, before):
    """Both vectors point at the program's own handlers while it runs."""
    (break_segment, break_offset), (ctrl_c_segment, ctrl_c_offset) = dos_dump.snapshot_vectors(
        path("RUNNING.BIN"))
    bios_handler = symbol_address(program_elf, "BiosBreakHandler")
    dos_handler = symbol_address(program_elf, "DosCtrlCHandler")
    check("while the show runs: 1Bh points at the program's Ctrl-Break handler",
          break_offset == bios_handler and break_segment != before.vectors[0x1B][0],
          f"{break_segment:04X}:{break_offset:04X}, handler at {bios_handler:04X}")
    check("while the show runs: 23h points at the program's Ctrl-C handler, in the same segment",
          ctrl_c_offset == dos_handler and ctrl_c_segment == break_segment,
          f"{ctrl_c_segment:04X}:{ctrl_c_offset:04X}, handler at {dos_handler:04X}")


def read_lines(path):
    return open(path, encoding="cp437").read().splitlines()


def check_modes(run_dir):
    path = lambda name: os.path.join(run_dir, name)
    for run, record, dump, fixture in (("started in mode 7", "MODE7", "MODE7", "closing.screen"),
                                       ("started in 40-column mode 1", "COLS40", "COLS40", None),
                                       ("started with 50 rows", "ROWS50", "ROWS50", "closing.screen"),
                                       ("on DOS 2.11", "DOS2", "DOS2", "closing.screen")):
        code, _ = dos_dump.read_record(path(f"{record}.TXT"))
        check(f"{run}: exit code 0", code == 0, f"got {code}")
        if fixture:
            check_screen(run, dos_dump.read_dump(path(f"{dump}.BIN")), fixture)

    mode7 = dos_dump.read_dump(path("MODE7SET.BIN"))
    check("mode 7: DOSBox's S3 VGA sets it", mode7.video_mode == 7, f"mode {mode7.video_mode:02X}")
    sixth = dos_dump.snapshot_screen(path("MODE7SNP.BIN")).splitlines()
    check("mode 7 kept: the sixth mode set is the closing screen's extra one, on a blank screen",
          all(line == "|" + " " * 80 + "|" for line in sixth[:25]), sixth[10])

    closing = dos_dump.read_dump(path("COLS40.BIN")).screen()
    want = dos_dump.read_fixture(os.path.join(SHARED_FIXTURES, "closing_40_columns.screen"))
    diff = screen_diff(want, closing)
    check("40 columns: closing screen as the emulated PC's closing_40_columns.screen", not diff, "\n" + diff)
    panel = dos_dump.snapshot_screen(path("COLS40SN.BIN")).splitlines()[:50]
    want = dos_dump.read_fixture(os.path.join(SHARED_FIXTURES, "panel_40_columns.screen")).splitlines()[:50]
    diff = screen_diff("\n".join(want), "\n".join(panel))
    check("40 columns: the panel as the emulated PC's panel_40_columns.screen", not diff, "\n" + diff)

    rows = dos_dump.read_dump(path("ROWS50SE.BIN")).screen_rows
    check("50 rows: the 8x8 font gives DOSBox's VGA 50 rows", rows == 50, f"{rows} rows")

    lines = read_lines(path("DOS2ARGS.TXT"))
    check("DOS 2.11: argument 0 empty, argument 1 as given", lines == ["count 1", "0:", "1:a"], repr(lines))
    lines = read_lines(path("SUBARGS.TXT"))
    check("from a subdirectory: argument 0 is the program's full path",
          lines == ["count 2", "0:C:\\SUB\\ARGS.COM", "1:one", "2:/#"], repr(lines))
    lines = read_lines(path("CAP.TXT"))
    check("a length byte of 255: only the tail's 127 bytes count",
          lines == ["count 1", "0:C:\\ARGS.COM", "1:" + "a" * 126], repr(lines))

    lines = read_lines(path("DAC.TXT"))
    check("palette: ReadPaletteEntry gives red, green, blue; WritePaletteEntry sets them in that order",
          lines == ["read 10 20 30", "wrote 11 22 33"], repr(lines))

    code, _ = dos_dump.read_record(path("TWOKEYS.TXT"))
    keys = dos_dump.read_dump(path("TWOKEYS.BIN")).keys_left
    check("two keys typed ahead: exit code 0, the second left in the BIOS buffer", code == 0 and keys == 1,
          f"exit code {code}, {keys} keys left")


def main():
    run_dir, no_retrace_dir, modes_dir, failing_elf, program_elf = sys.argv[1:6]
    path = lambda name: os.path.join(run_dir, name)

    before = dos_dump.read_dump(path("BEFORE.BIN"))
    default_dac = before.dac  # as DOSBox's own mode 3 set left it at boot
    check("boot: DAC holds the EGA colours in 0-63 and black above",
          default_dac[7] == (42, 42, 42) and default_dac[63] == (63, 63, 63) and
          all(entry == (0, 0, 0) for entry in default_dac[64:]))

    _, start_ticks = dos_dump.read_record(path("START.TXT"))
    vga_show_s = None
    for run, fixture in (("plain run", "PLAIN"), ("run with /#", "SWITCH"), ("F11 at the panel", "F11")):
        code, ticks = dos_dump.read_record(path(f"{fixture}.TXT"))
        dump = dos_dump.read_dump(path(f"{fixture}.BIN"))
        check(f"{run}: exit code 0", code == 0, f"got {code}")
        check_screen(run, dump, "closing.screen")
        check(f"{run}: default DAC", dump.dac == default_dac)
        check(f"{run}: video mode 3", dump.video_mode == 3, f"got {dump.video_mode}")
        check_vectors(run, before, dump)
        if fixture == "PLAIN":
            vga_show_s = seconds_between(start_ticks, ticks)
            print(f"     plain run took {vga_show_s:.3f} s, the script says {EXPECTED_SHOW_S:.3f} s")
            check("plain run: duration within 3% of the script",
                  abs(vga_show_s - EXPECTED_SHOW_S) <= 0.03 * EXPECTED_SHOW_S)

    check_vectors_while_running(path, program_elf, before)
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

    check_retrace_calls("VGA", run_dir, RETRACE_CALLS / FRAME_RATE_HZ)
    check_no_retrace(no_retrace_dir, vga_show_s)
    check_modes(modes_dir)

    print(f"dosbox: {passes} passed, {failures} failed")
    return failures


if __name__ == "__main__":
    sys.exit(min(main(), 255))
