#!/usr/bin/env python3
"""Lists every skipped test of a test run, with its reason, from CTest's JUnit report and
the GoogleTest output it holds; with --strict (every run of the test command but a lenient
one) a skip that is not on the allowed list fails, and so does a report that is missing or
cannot be read (that step counts as not tested).

usage: skipped_tests.py [--strict] ALLOWED_LIST LABEL=JUNIT.xml ...

A CTest test skipped as a whole is listed by its CTest name; inside a test's output, each
GoogleTest case that skipped is listed by its own name (a Windows test program is one CTest
test holding many cases). The reason is the message GoogleTest printed for the skip.

The allowed list holds lines "NAME_PATTERN | REASON_START": a shell-style pattern on the
test name and the start of the reason; "#" begins a comment.
"""
import fnmatch
import re
import sys

from test_reports import gtest_cases, labelled_reports

SKIP_AT = re.compile(r"^.*:\d+: Skipped$|^.*\(\d+\): Skipped$")


def gtest_skips(output):
    """(name, reason) of each GoogleTest case that skipped in one program's output."""
    skips = []
    for name, verdict, lines in gtest_cases(output):
        if verdict != "SKIPPED":
            continue
        reason, in_reason = [], False
        for line in lines:
            if SKIP_AT.match(line):
                in_reason = True
            elif in_reason:
                reason.append(line.strip())
        skips.append((name, " ".join(r for r in reason if r).strip() or "(no reason given)"))
    return skips


def read_allowed(path):
    allowed = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            pattern, _, reason = line.partition("|")
            allowed.append((pattern.strip(), reason.strip()))
    return allowed


def is_allowed(allowed, name, reason):
    return any(fnmatch.fnmatchcase(name, p) and reason.startswith(r) for p, r in allowed)


def main(argv):
    strict = False
    if argv and argv[0] == "--strict":
        strict, argv = True, argv[1:]
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    allowed = read_allowed(argv[0])
    skips = []  # (label, name, reason)
    for label, path, root, problem in labelled_reports(argv[1:]):
        if problem == "missing":
            print(f"  [{label}] no test report ({path}): the step did not run its tests")
            skips.append((label, "(the whole report)", "missing: not tested"))
            continue
        if root is None:
            print(f"  [{label}] unreadable test report {path}: {problem}")
            skips.append((label, "(the whole report)", "unreadable"))
            continue
        for case in root.iter("testcase"):
            name = case.get("name", "?")
            out = case.findtext("system-out") or ""
            inner = gtest_skips(out)
            for gname, reason in inner:
                skips.append((label, gname, reason))
            status = case.get("status", "")
            if status in ("skipped", "notrun", "disabled") and not inner:
                skipped = case.find("skipped")
                message = skipped.get("message", "") if skipped is not None else ""
                skips.append((label, name, message or f"CTest status {status}"))
    refused = [s for s in skips if not is_allowed(allowed, s[1], s[2])]
    if not skips:
        print("skipped tests: none")
    else:
        print(f"skipped tests ({len(skips)}):")
        for label, name, reason in skips:
            mark = "" if is_allowed(allowed, name, reason) else "  [not on the allowed list]"
            print(f"  [{label}] {name}: {reason}{mark}")
    if strict and refused:
        print(f"FAILED: {len(refused)} skipped test(s) not on the allowed list {argv[0]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
