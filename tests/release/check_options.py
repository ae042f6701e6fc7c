#!/usr/bin/env python3
"""Every option a program's parser accepts is in its --help and in its manual
page's option list, and neither names one the parser does not take.

The parser's options are the string literals of its source that are an
option and nothing else ("--bps", "-h"); the help's are the indented lines
that start with one; the page's are the .It Fl items.

usage: check_options.py PROGRAM PAGE SOURCE... (one set per program, each
       set after a lone "--")
"""
import re
import subprocess
import sys

OPTION = r"-{1,2}[a-z][a-z0-9-]*"


def parser_options(sources):
    found = set()
    for source in sources:
        with open(source, encoding="utf-8") as f:
            found.update(re.findall(r'"(' + OPTION + r')"', f.read()))
    return found


def help_options(program):
    text = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=20,
                          stdin=subprocess.DEVNULL, check=True).stdout
    found = set()
    for line in text.splitlines():
        match = re.match(r"\s+(" + OPTION + r"(?:, " + OPTION + r")*)(?:\s|$)", line)
        if match:
            found.update(match.group(1).split(", "))
    return found


def page_options(page):
    found = set()
    with open(page, encoding="utf-8") as f:
        for line in f:
            if not line.startswith(".It Fl "):
                continue
            # ".It Fl h , \-help" lists -h and --help; an argument ends the list.
            for word in line.replace("\\-", "-").split()[2:]:
                if word == ",":
                    continue
                if word[:1].isupper():
                    break
                found.add("-" + word)
    return found


def main():
    sets = " ".join(sys.argv[1:]).split(" -- ")
    failures = []
    for group in sets:
        program, page, *sources = group.split()
        accepted = parser_options(sources)
        name = program.rsplit("/", 1)[-1]
        if not accepted:
            failures.append(f"{name}: no option found in {sources}")
        for where, options in (("--help", help_options(program)), (page.rsplit("/", 1)[-1], page_options(page))):
            if options != accepted:
                failures.append(f"{name}: {where} lists {sorted(options)}, the parser takes {sorted(accepted)}")
        print(f"{name}: {' '.join(sorted(accepted))}")
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


main()
