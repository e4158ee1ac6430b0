#!/usr/bin/env python3
"""The checks a strict run of the test command makes cannot be narrowed or read around:
the settings that narrow what runs are refused before anything runs; every pattern of a
program's filter must select a case (a renamed suite cannot drop out unseen); a skip off the
allowed list, and a report that is missing or cannot be read, fail a strict run.
"""
import os
import subprocess
import sys
import tempfile

from script_checks import Checks

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPTS = os.path.join(ROOT, "scripts")
CHECKS = Checks("strict_checks_test")
check = CHECKS.check


# A program's --gtest_list_tests, with a parameterised suite and disabled cases.
LISTING = """Running main() from gtest_main.cc
KeptFavouritesTest.
  AppliesAtOnce
  DISABLED_Slow
Folders/ProgramStartWiring.
  WalksTheFirstStart/Usual  # GetParam() = 4-byte object <00-00 00-00>
  WalksTheFirstStart/OutsideGbk  # GetParam() = 4-byte object <01-00 00-00>
DISABLED_Broken.
  Anything
HighAddress.
  Above2GiB
"""


def filter_cases(scratch):
    print("[strict_checks_test] what a program's filter selects")
    listing = os.path.join(scratch, "list.txt")
    with open(listing, "w") as f:
        f.write(LISTING)
    # filter | cases selected | exit status | a pattern named as selecting nothing
    cases = [
        ("", 4, 0, None),
        ("KeptFavouritesTest.*", 1, 0, None),
        ("*ProgramStartWiring.*:HighAddress.*", 3, 0, None),
        ("*ProgramStartWiring.*-*/OutsideGbk", 1, 0, None),
        ("KeptFavouritesTest.*:RenamedSuite.*", 1, 1, "RenamedSuite.*"),
        ("DISABLED_Broken.*", 0, 1, "DISABLED_Broken.*"),
        ("High?ddress.Above2GiB", 1, 0, None),
    ]
    for text, count, status, named in cases:
        r = subprocess.run([sys.executable, os.path.join(SCRIPTS, "gtest_filter.py"), listing, text],
                           capture_output=True, text=True)
        got = r.stdout.strip()
        check(f"filter {text!r}: {count} cases, exit {status}", got == str(count) and r.returncode == status,
              f"got {got!r}, exit {r.returncode}, {r.stderr.strip()}")
        if named:
            check(f"filter {text!r} names {named!r}", f"'{named}'" in r.stderr, r.stderr.strip())


def report(path, skipped_name=None, reason=""):
    skipped = ""
    if skipped_name:
        skipped = (f"[ RUN      ] {skipped_name}\n../tests/x.cpp:10: Skipped\n{reason}\n\n"
                   f"[  SKIPPED ] {skipped_name} (0 ms)\n")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?><testsuite><testcase name="engine_tests" status="run">'
                f"<system-out>[ RUN      ] A.B\n[       OK ] A.B (1 ms)\n{skipped}</system-out>"
                "</testcase></testsuite>")


def skip_cases(scratch):
    print("[strict_checks_test] skips and reports")
    allowed = os.path.join(scratch, "allowed.txt")
    with open(allowed, "w") as f:
        f.write("ProcessMemoryTest.Above4GiB | a 32-bit target has no memory above 4 GiB\n")
    good = os.path.join(scratch, "good.xml")
    report(good)
    allowed_skip = os.path.join(scratch, "allowed.xml")
    report(allowed_skip, "ProcessMemoryTest.Above4GiB", "a 32-bit target has no memory above 4 GiB")
    other_skip = os.path.join(scratch, "other.xml")
    report(other_skip, "KeptFavouritesTest.AppliesAtOnce", "no client here")
    unreadable = os.path.join(scratch, "unreadable.xml")
    with open(unreadable, "w") as f:
        f.write("<testsuite><testcase")
    missing = os.path.join(scratch, "missing.xml")
    # report | strict exit | lenient exit
    cases = [
        ("no skip", good, 0, 0),
        ("an allowed skip", allowed_skip, 0, 0),
        ("a skip off the allowed list", other_skip, 1, 0),
        ("a report that cannot be read", unreadable, 1, 0),
        ("a missing report", missing, 1, 0),
    ]
    for what, path, strict_status, lenient_status in cases:
        for mode, expect in (("--strict", strict_status), (None, lenient_status)):
            args = [sys.executable, os.path.join(SCRIPTS, "skipped_tests.py")] + ([mode] if mode else [])
            r = subprocess.run(args + [allowed, f"windows={path}"], capture_output=True, text=True)
            check(f"{what}, {'strict' if mode else 'lenient'}: exit {expect}", r.returncode == expect,
                  f"exit {r.returncode}: {r.stdout.strip()}")


def narrowing_cases():
    print("[strict_checks_test] the test command refuses settings that narrow it")
    base = {k: v for k, v in os.environ.items()
            if not k.startswith("QUELMAR_FILTER_") and k not in
            ("QUELMAR_EMULATED_CTEST", "QUELMAR_EMULATED_FILTER", "QUELMAR_CTEST_ARGS", "GTEST_FILTER",
             "QUELMAR_LENIENT")}
    for name, value in (("QUELMAR_EMULATED_CTEST", "net_tests"), ("QUELMAR_EMULATED_FILTER", "A.*"),
                        ("QUELMAR_CTEST_ARGS", "-R net"), ("GTEST_FILTER", "A.*"),
                        ("QUELMAR_FILTER_app_tests", "MainWindowTest.*")):
        env = dict(base, **{name: value})
        # Refused before its set-up, so this returns at once.
        r = subprocess.run(["bash", os.path.join(SCRIPTS, "test.sh")], env=env, capture_output=True,
                           text=True, timeout=60)
        check(f"{name} is refused", r.returncode == 2 and "REFUSED" in r.stdout and name in r.stdout,
              f"exit {r.returncode}: {r.stdout[-300:]}")


def main():
    with tempfile.TemporaryDirectory() as scratch:
        filter_cases(scratch)
        skip_cases(scratch)
        narrowing_cases()
    return CHECKS.verdict()


if __name__ == "__main__":
    sys.exit(main())
