#!/usr/bin/env python3
"""Writes data/skin/quelmar.she, the skin the program carries.

The ".SHE" format (all numbers little-endian):
  0   4 bytes   ".SHE"
  4   uint16    version, 1
  6   uint16    colour count N (at least 5)
  8   uint32    length of the whole skin in bytes
  12  N x 4     colours as R, G, B, 0: face, text, field, field text, accent, ...
  ..  uint16    name length in UTF-16 units (under 32)
  ..  UTF-16LE  the skin's name

usage: make_skin.py [OUT]   (data/skin/quelmar.she beside this script by default)
"""
import pathlib
import struct
import sys

NAME = "Quelmar jade"
COLOURS = [
    (222, 235, 230),  # face: window and dialog backgrounds, labels, buttons
    (28, 54, 48),     # text on the face
    (248, 252, 250),  # field: edit boxes and list boxes
    (18, 32, 30),     # text in fields
    (38, 128, 108),   # accent: the band along the top of each window
]


def skin_bytes() -> bytes:
    colours = b"".join(struct.pack("<BBBB", r, g, b, 0) for r, g, b in COLOURS)
    name = NAME.encode("utf-16-le")
    total = 12 + len(colours) + 2 + len(name)
    return (b".SHE" + struct.pack("<HHI", 1, len(COLOURS), total) + colours +
            struct.pack("<H", len(name) // 2) + name)


def main() -> None:
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).with_name("quelmar.she")
    out.write_bytes(skin_bytes())


if __name__ == "__main__":
    main()
