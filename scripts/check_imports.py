#!/usr/bin/env python3
"""Checks what the shipped Windows programs need from Windows: every DLL one imports must be
one that Windows 7 and later carry (scripts/windows7/system-dlls.txt), and no imported
function may be one that came after Windows 7 (scripts/windows7/later-functions.txt).
Wine carries DLLs a stock Windows lacks (zlib1.dll among them), so a run under Wine
cannot show this; the import tables can.

usage: check_imports.py OBJDUMP PROGRAM...
Prints one line per program; exits 1 naming each program and the DLL or function at fault,
2 when a program is missing or objdump cannot read it.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def read_list(name):
    with open(os.path.join(HERE, "windows7", name), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def imports_of(objdump, program):
    """{dll name: [function names]} from objdump's import tables."""
    out = subprocess.run([objdump, "-p", program], capture_output=True, text=True,
                         errors="replace", check=False)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.strip() or f"{objdump} exit status {out.returncode}")
    imports = {}
    current = None
    for line in out.stdout.splitlines():
        m = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if m:
            current = imports.setdefault(m.group(1), [])
            continue
        if current is None:
            continue
        # "\t<vma>\t <hint>  <name>" rows under a DLL; an empty line or a new section ends them.
        m = re.match(r"\s+[0-9a-fA-F]+\s+(\d+)\s+(\S+)\s*$", line)
        if m:
            current.append(m.group(2))
        elif not line.strip() or not line.startswith(("\t", " ")):
            current = None
    return imports


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    objdump, programs = argv[1], argv[2:]
    allowed = {d.lower() for d in read_list("system-dlls.txt")}
    later = set(read_list("later-functions.txt"))
    faults, unreadable = [], []
    for program in programs:
        name = os.path.basename(program)
        if not os.path.isfile(program):
            unreadable.append(f"{program}: not built")
            continue
        try:
            imports = imports_of(objdump, program)
        except (OSError, RuntimeError) as e:
            unreadable.append(f"{program}: {e}")
            continue
        if not imports:
            unreadable.append(f"{program}: no import table read (not a PE program?)")
            continue
        before = len(faults)
        for dll, functions in sorted(imports.items()):
            if dll.lower() not in allowed:
                faults.append(f"{name} imports {dll}, which Windows does not ship "
                              f"({', '.join(functions[:6]) or 'by ordinal'})")
            for fn in functions:
                if fn in later:
                    faults.append(f"{name} imports {dll}!{fn}, which Windows 7 does not have")
        state = "ok" if len(faults) == before else "FAULT"
        print(f"[imports] {state}: {name}: {', '.join(sorted(imports))}")
    for line in unreadable:
        print(f"[imports] FAILED: {line}", file=sys.stderr)
    for line in faults:
        print(f"[imports] FAILED: {line}", file=sys.stderr)
    if unreadable:
        return 2
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
