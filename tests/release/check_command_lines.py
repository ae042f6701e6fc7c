#!/usr/bin/env python3
"""What each Unix program says about itself: --version is one line with the
project's version, --help goes to standard output with exit code 0 and
nothing on standard error (exit code 1 and a message where that output
cannot be written), and a bad option gets the one wording and exit
code 2 with nothing on standard output.

usage: check_command_lines.py VERSION PLAYER DOOR EXPORTER
"""
import subprocess
import sys

from checks import expect, finish


def run(arguments):
    # No terminal is at hand (stdin from /dev/null, no controlling tty is
    # needed): --help and --version must answer before anything looks for one.
    done = subprocess.run(arguments, stdin=subprocess.DEVNULL, capture_output=True, timeout=20,
                          start_new_session=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def main():
    version, player, door, exporter = sys.argv[1:5]
    programs = {"mireway": player, "mireway-door": door, "mireway-export": exporter}
    for name, path in programs.items():
        code, out, err = run([path, "--version"])
        expect((code, out, err) == (0, f"{name} {version}\n", ""), f"{name} --version: {code} {out!r} {err!r}")
        code, out, err = run([path, "--help"])
        expect(code == 0 and err == "", f"{name} --help: exit {code}, stderr {err!r}")
        expect(out.startswith(f"Usage: {name} "), f"{name} --help starts {out[:40]!r}")
        expect(f"{name}(1)" in out, f"{name} --help names no manual page")

    # An answer that could not be written is a failure, said on standard
    # error: a full disk here.
    for name, path in programs.items():
        for option in ("--help", "--version"):
            with open("/dev/full", "wb") as full:
                done = subprocess.run([path, option], stdin=subprocess.DEVNULL, stdout=full, stderr=subprocess.PIPE,
                                      timeout=20, start_new_session=True)
            wanted = f"{name}: cannot write to standard output: No space left on device\n"
            expect((done.returncode, done.stderr.decode()) == (1, wanted),
                   f"{name} {option} >/dev/full: {done.returncode} {done.stderr!r}")

    for name in ("mireway-door", "mireway-export"):
        for arguments in (["--x"], ["--x", "out"], ["-q"]):
            code, out, err = run([programs[name]] + arguments)
            wanted = f"{name}: unknown option '{arguments[0]}'\nTry '{name} --help'.\n"
            expect((code, out, err) == (2, "", wanted), f"{name} {arguments}: {code} {out!r} {err!r}")
    # A missing value is worded by the parser, but points to --help the same.
    code, out, err = run([door, "--stdio", "--bps"])
    expect(code == 2 and err.endswith("\nTry 'mireway-door --help'.\n"), f"door --bps: {code} {err!r}")

    # The player answers only a lone --help or --version: with anything else
    # on the line it is the show's command tail, and without a terminal the
    # show says so and exits 1.
    for arguments in (["--help", "/#"], ["x", "--version"], ["--x"]):
        code, out, err = run([player] + arguments)
        expect(code == 1 and out == "" and "terminal" in err, f"mireway {arguments}: {code} {out!r} {err!r}")

    finish(f"all three programs answer --help and --version ({version}) and word a bad option alike")


main()
