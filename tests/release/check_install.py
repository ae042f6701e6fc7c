#!/usr/bin/env python3
"""cmake --install into a temporary prefix, then the installed programs run
from there: every file in its GNUInstallDirs place, the systemd unit naming
the installed door, the player and the door playing the show to its end, and
the exporter's files the same as the build's own exporter writes, with
nothing of the build folder in the installed programs.

usage: check_install.py BUILD_DIR
"""
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

from checks import expect, finish

CLOSING = b"mireway - 0105 550100"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DOCUMENTS = sorted(name for name in os.listdir(os.path.join(SOURCE, "docs")) if name.endswith((".md", ".png")))
EXPECTED = [
    "bin/mireway",
    "bin/mireway-door",
    "bin/mireway-export",
    "share/man/man1/mireway.1",
    "share/man/man1/mireway-door.1",
    "share/man/man1/mireway-export.1",
    "share/doc/mireway/README.md",
    "share/doc/mireway/LICENSE",
    "share/doc/mireway/examples/DOOR32.SYS",
    "share/doc/mireway/examples/sshd-mireway.conf",
    *(f"share/doc/mireway/docs/{name}" for name in DOCUMENTS),
    "lib/systemd/system/mireway-door.socket",
    "lib/systemd/system/mireway-door@.service",
]
def play_in_pty(arguments, environment, key_after):
    """Runs the program on a new pseudo-terminal, types a key once
    `key_after` has been shown, and returns (exit code, all output)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(arguments[0], arguments, environment)
    output = b""
    sent = False
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        if not sent and key_after in output:
            os.write(fd, b"x")
            sent = True
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), output


def play_door(door, drop_file):
    """The door as a local DOOR32.SYS door (comm type 0, plain text): its
    standard input and output are the caller."""
    process = subprocess.Popen([door, "--door32", drop_file], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    output = b""
    sent = False
    deadline = time.monotonic() + 60
    os.set_blocking(process.stdout.fileno(), False)
    while process.poll() is None and time.monotonic() < deadline:
        select.select([process.stdout], [], [], 0.5)
        output += process.stdout.read() or b""
        if not sent and b"stargazers" in output:
            process.stdin.write(b"x")
            process.stdin.flush()
            sent = True
    output += process.stdout.read() or b""
    if process.poll() is None:
        process.kill()
    return process.wait(), output


def main():
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(dir="/tmp") as work:
        prefix = os.path.join(work, "prefix")
        # Under /tmp the service could not run (its sandbox hides the door):
        # the install says so and stops, unless told the units are only for
        # looking at.
        refused = subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--component", "service"],
                                 capture_output=True, text=True)
        expect(refused.returncode != 0 and "the service's sandbox hides" in refused.stderr
               and not os.path.exists(os.path.join(prefix, "lib")), f"the service under {prefix}: {refused}")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, MIREWAY_UNITS_NOT_FOR_SYSTEMD="1"))
        installed = sorted(os.path.relpath(os.path.join(d, f), prefix)
                           for d, _, files in os.walk(prefix) for f in files)
        expect(installed == sorted(EXPECTED), f"installed {installed}")

        for name in ("mireway", "mireway-door", "mireway-export"):
            program = os.path.join(prefix, "bin", name)
            done = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=20)
            expect(done.returncode == 0 and done.stdout.startswith(name + " "), f"installed {name} --version")
            dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True).stdout
            expect("RPATH" not in dynamic and "RUNPATH" not in dynamic, f"{name} keeps a run path")
            # What the program reads at run time (its strings), never the
            # debug information, must not name the build folder.
            rodata = os.path.join(work, name + ".rodata")
            subprocess.run(["objcopy", "-O", "binary", "--only-section=.rodata", program, rodata], check=True)
            with open(rodata, "rb") as f:
                expect(build.encode() not in f.read(), f"{name} names the build folder {build}")

        with open(os.path.join(prefix, "lib/systemd/system/mireway-door@.service")) as f:
            exec_start = [line for line in f if line.startswith("ExecStart=")]
        expect(exec_start == [f"ExecStart={prefix}/bin/mireway-door --stdio --telnet --key-timeout 60\n"],
               f"the unit's ExecStart: {exec_start}")

        # The exporter from the prefix writes what the build's writes.
        for where, exporter in (("installed", os.path.join(prefix, "bin/mireway-export")),
                                ("built", os.path.join(build, "mireway-export"))):
            subprocess.run([exporter, os.path.join(work, where)], check=True, timeout=60, cwd=work)
        names = sorted(os.listdir(os.path.join(work, "installed")))
        expect(len(names) == 13, f"the installed exporter wrote {names}")
        for name in names:
            with open(os.path.join(work, "installed", name), "rb") as a, open(os.path.join(work, "built", name),
                                                                               "rb") as b:
                expect(a.read() == b.read(), f"{name} differs between the installed and the built exporter")

        environment = {"TERM": "dumb", "PATH": "/usr/bin:/bin", "HOME": work}
        code, output = play_in_pty([os.path.join(prefix, "bin/mireway")], environment, b"stargazers")
        expect(code == 0 and CLOSING in output, f"installed player: exit {code}, closing line {CLOSING in output}")

        drop_file = os.path.join(work, "DOOR32.SYS")
        with open(os.path.join(prefix, "share/doc/mireway/examples/DOOR32.SYS")) as f:
            lines = f.read().splitlines()
        lines[0], lines[9] = "0", "0"  # local, plain text
        with open(drop_file, "w") as f:
            f.write("\r\n".join(lines) + "\r\n")
        code, output = play_door(os.path.join(prefix, "bin/mireway-door"), drop_file)
        expect(code == 0 and CLOSING in output, f"installed door: exit {code}, closing line {CLOSING in output}")

    finish(f"installed {len(EXPECTED)} files; the player, the door and the exporter ran from the prefix")


main()
