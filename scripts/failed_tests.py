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
import sys

from test_reports import gtest_cases, labelled_reports

MAX_LINES = 20


def clip(lines):
    if len(lines) <= MAX_LINES:
        return lines
    return lines[:MAX_LINES] + [f"... ({len(lines) - MAX_LINES} more lines)"]


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    any_failed = False
    for label, path, root, problem in labelled_reports(argv):
        if root is None:
            if problem != "missing":
                print(f"  [{label}] unreadable test report {path}: {problem}")
            continue
        for case in root.iter("testcase"):
            if case.find("failure") is None and case.get("status") != "fail":
                continue
            any_failed = True
            name = case.get("name", "?")
            out = case.findtext("system-out") or ""
            inner = [(n, lines) for n, verdict, lines in gtest_cases(out) if verdict == "FAILED"]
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
