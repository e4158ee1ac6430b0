#!/usr/bin/env python3
"""Packs one program into a package zip of the update site.

usage: make_package.py OUT.zip PROGRAM NAME_IN_ZIP

The entry is deflated; Python's zipfile stores a non-ASCII name as UTF-8 and sets the
entry's UTF-8 flag (general-purpose bit 11), so "Varneth3内嵌.exe" arrives whole.
"""
import os
import sys
import zipfile


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    out, program, name = sys.argv[1:]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    partial = out + ".part"
    with zipfile.ZipFile(partial, "w", compression=zipfile.ZIP_DEFLATED) as package:
        package.write(program, arcname=name)
    os.replace(partial, out)


if __name__ == "__main__":
    main()
