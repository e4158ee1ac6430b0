#!/usr/bin/env python3
"""One line of counts for a test run's CTest JUnit report: the GoogleTest cases inside
its programs (passed, failed, skipped) and the programs themselves.

usage: report_counts.py JUNIT.xml
"""
import sys

from test_reports import gtest_cases, labelled_reports


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for _, path, root, problem in labelled_reports(["report=" + argv[0]]):
        if root is None:
            print(f"no report ({path}: {problem})")
            return 1
        verdicts = {"OK": 0, "FAILED": 0, "SKIPPED": 0}
        programs = failed_programs = 0
        for case in root.iter("testcase"):
            programs += 1
            if case.find("failure") is not None or case.get("status") == "fail":
                failed_programs += 1
            out = case.find("system-out")
            for _, verdict, _ in gtest_cases(out.text or "" if out is not None else ""):
                verdicts[verdict] += 1
        print(f"{verdicts['OK']} passed, {verdicts['FAILED']} failed, {verdicts['SKIPPED']} skipped "
              f"in {programs} programs ({failed_programs} failed)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
