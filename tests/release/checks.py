"""The release checks' one way to report: each failed expectation is a line
starting with FAIL, and the run ends with 1 if there was any."""
import sys

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def finish(summary):
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(summary)
