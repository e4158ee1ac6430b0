"""What the test-run scripts share: CTest's JUnit reports given as LABEL=PATH, and the
GoogleTest cases inside one test's output."""
import os
import re
import xml.etree.ElementTree as ET

RUN = re.compile(r"^\[ RUN      \] (\S+)$")
# A failed case of a parameterised test carries ", where GetParam() = ..." before its time.
END = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+?)(?:, where .*)? \(\d+ ms\)$")


def labelled_reports(arguments):
    """(label, path, root, problem) of each LABEL=JUNIT.xml argument: root is the parsed
    report, or None with problem "missing" or the parser's message."""
    for argument in arguments:
        label, _, path = argument.partition("=")
        if not os.path.exists(path):
            yield label, path, None, "missing"
            continue
        try:
            yield label, path, ET.parse(path).getroot(), None
        except ET.ParseError as e:
            yield label, path, None, str(e)


def gtest_cases(output):
    """(name, verdict, lines) of each GoogleTest case that ran to its end in one program's
    output: verdict "OK", "FAILED" or "SKIPPED", lines what it printed in between."""
    current, lines = None, []
    for line in output.splitlines():
        line = line.rstrip("\r")
        m = RUN.match(line)
        if m:
            current, lines = m.group(1), []
            continue
        m = END.match(line)
        if m and m.group(2) == current:
            yield current, m.group(1), lines
            current, lines = None, []
            continue
        if current is not None:
            lines.append(line)
