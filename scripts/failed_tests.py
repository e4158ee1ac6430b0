#!/usr/bin/env python3
"""Lists every failed test of a test run with what it printed about its failure, from
CTest's JUnit report and the GoogleTest output it holds, so the end of a long log names
what failed even where the middle of the log is cut.

usage: failed_tests.py LABEL=JUNIT.xml ...

Inside a failed CTest test each GoogleTest case that failed is listed by its own name with
the lines between its "[ RUN ]" and its "[  FAILED  ]" (the assertion's file, line and
values), at most MAX_LINES of them; a test that failed with no failed case (a crash, a
time-out, a wrapper's verdict) gets the last lines of its output instead.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

MAX_LINES = 20
RUN = re.compile(r"^\[ RUN      \] (\S+)$")
FAILED = re.compile(r"^\[  FAILED  \] (\S+) \(\d+ ms\)$")


def gtest_failures(output):
    """(name, lines) of each GoogleTest case that failed in one program's output."""
    failures = []
    current, lines = None, []
    for line in output.splitlines():
        line = line.rstrip("\r")
        m = RUN.match(line)
        if m:
            current, lines = m.group(1), []
            continue
        m = FAILED.match(line)
        if m and m.group(1) == current:
            failures.append((current, lines))
            current, lines = None, []
            continue
        if current is not None:
            lines.append(line)
    return failures


def clip(lines):
    if len(lines) <= MAX_LINES:
        return lines
    return lines[:MAX_LINES] + [f"... ({len(lines) - MAX_LINES} more lines)"]


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    any_failed = False
    for spec in argv:
        label, _, path = spec.partition("=")
        if not os.path.exists(path):
            continue
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as e:
            print(f"  [{label}] unreadable test report {path}: {e}")
            continue
        for case in root.iter("testcase"):
            if case.find("failure") is None and case.get("status") != "fail":
                continue
            any_failed = True
            name = case.get("name", "?")
            out = case.findtext("system-out") or ""
            inner = gtest_failures(out)
            if inner:
                for gname, lines in inner:
                    print(f"  [{label}] {name}: {gname}")
                    for line in clip([l for l in lines if l.strip()]):
                        print(f"      {line}")
            else:
                tail = [l.rstrip("\r") for l in out.splitlines() if l.strip()][-MAX_LINES:]
                print(f"  [{label}] {name}: failed; its last lines:")
                for line in tail:
                    print(f"      {line}")
    if not any_failed:
        print("  (no failed test in the reports)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
