#!/usr/bin/env python3
"""What a GoogleTest filter selects from a program's --gtest_list_tests output.

usage: gtest_filter.py LIST_FILE [FILTER]
Prints the number of enabled cases the filter selects (all of them without a filter). With
a filter, also checks that every one of its positive patterns selects at least one case, so
a renamed suite cannot drop out of a narrowed run unseen; such a pattern is named on
standard error and the exit status is 1.
"""
import fnmatch
import re
import sys


def listed_cases(text):
    """Full names (Suite.Case) of the cases of a --gtest_list_tests listing."""
    suite, names = None, []
    for line in text.splitlines():
        line = line.rstrip("\r")
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split()[0]
        elif suite is not None:
            names.append(suite + line.split()[0])
    return names


def disabled(name):
    suite, _, case = name.partition(".")
    return suite.split("/")[-1].startswith("DISABLED_") or suite.startswith("DISABLED_") or \
        case.startswith("DISABLED_")


def pattern_matches(pattern, name):
    # GoogleTest knows only * and ?; brackets are plain characters there.
    return fnmatch.fnmatchcase(name, re.sub(r"([\[\]])", r"[\1]", pattern))


def split_filter(text):
    positive, _, negative = text.partition("-")
    positives = [p for p in positive.split(":") if p] or ["*"]
    negatives = [p for p in negative.split(":") if p]
    return positives, negatives


def main(argv):
    if len(argv) not in (1, 2):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[0], encoding="utf-8", errors="replace") as f:
        names = [n for n in listed_cases(f.read()) if not disabled(n)]
    text = argv[1] if len(argv) == 2 else ""
    positives, negatives = split_filter(text)
    selected = [n for n in names
                if any(pattern_matches(p, n) for p in positives)
                and not any(pattern_matches(p, n) for p in negatives)]
    print(len(selected))
    empty = [p for p in positives if text and not any(pattern_matches(p, n) for n in names)]
    for p in empty:
        print(f"the filter's pattern '{p}' selects no case of the program", file=sys.stderr)
    return 1 if empty else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
