#!/usr/bin/python3
"""Writes assets/glyphs_8x16.inc, the 8x16 code page 437 glyph table.

Each glyph comes from Debian's console font Uni2-VGA16 (package
console-setup-linux), found through the font's Unicode table, or from
tools/drawn_glyphs.txt where the font has no glyph of its own. Codes 0, 9-13,
32 and 255 stay blank. Running it again reproduces the committed file byte
for byte.

Usage: /usr/bin/python3 tools/make_glyphs.py [--check]
  --check  compare with the committed file instead of writing it
"""

import gzip
import struct
import sys
from pathlib import Path

FONT = Path("/usr/share/consolefonts/Uni2-VGA16.psf.gz")
ROOT = Path(__file__).resolve().parent.parent
DRAWN = ROOT / "tools" / "drawn_glyphs.txt"
OUTPUT = ROOT / "assets" / "glyphs_8x16.inc"

BLANK_CODES = {0, 9, 10, 11, 12, 13, 32, 255}

# What code page 437 shows for the control codes and 127; Python's cp437
# codec keeps those as controls.
GRAPHIC_CONTROLS = (
    "\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
)


def code_point(code):
    if code < 32:
        return ord(GRAPHIC_CONTROLS[code])
    if code == 127:
        return ord("⌂")
    return ord(bytes([code]).decode("cp437"))


FONT_NOTICE = """\
Copyright © 2000, 2001 by Dmitry Bolkhovityanov.  All Rights Reserved.

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is fur-
nished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FIT-
NESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.  IN NO EVENT SHALL THE
XFREE86 PROJECT BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER
IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CON-
NECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.

Except as contained in this notice, the name of Dmitry Bolkhovityanov
shall not be used in advertising or otherwise to promote the sale, use
or other dealings in this Software without prior written authorization
from the Dmitry Bolkhovityanov."""

HEADER = """\
// The 8x16 code page 437 glyph table for assets/glyphs.cpp: 256 glyphs of 16
// rows, top row first, '#' ink and '.' paper. Written by tools/make_glyphs.py;
// change tools/drawn_glyphs.txt or the script and rerun it rather than
// editing this file.
//
// Glyphs marked "font" come from Uni2-VGA16 in Debian's console-setup-linux,
// built from u_vga16.bdf, which carries this notice:
//
{notice}
//
// Glyphs marked "drawn" were drawn for this project (MIT, see LICENSE).
"""


def fail(message):
    sys.exit(f"make_glyphs: {message}")


def read_font(path):
    """Returns {code point: 16 row bytes} for the glyphs whose first Unicode
    entry is that code point. Later entries of a glyph are the font's
    stand-ins for characters it has no glyph for (its up arrow doubles as
    the triangle, its single lines as the double ones), so they don't count."""
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        fail(f"{path} is not a PSF1 font")
    mode, height = data[2], data[3]
    if height != 16 or not mode & 0x02:
        fail(f"{path}: expected 8x16 glyphs with a Unicode table")
    count = 512 if mode & 0x01 else 256
    table = 4 + count * height
    glyphs = {}
    position = table
    for index in range(count):
        entries = []
        in_sequence = False
        while True:
            (value,) = struct.unpack_from("<H", data, position)
            position += 2
            if value == 0xFFFF:
                break
            if value == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                entries.append(value)
        if entries and entries[0] not in glyphs:
            start = 4 + index * height
            glyphs[entries[0]] = data[start:start + height]
    return glyphs


def read_drawn(path):
    """Returns {code: 16 row strings} from the drawn glyph file."""
    drawn = {}
    lines = [
        line for line in path.read_text(encoding="utf-8").splitlines()
        if line and not line.startswith("//")
    ]
    if len(lines) % 17:
        fail(f"{path}: each glyph is a heading and 16 rows")
    for start in range(0, len(lines), 17):
        heading = lines[start].split()
        if len(heading) != 2 or not heading[0].isdigit():
            fail(f"{path}: bad heading {lines[start]!r}")
        code = int(heading[0])
        if code > 255 or code in drawn or code in BLANK_CODES:
            fail(f"{path}: code {code} is out of range, repeated or blank")
        if ord(heading[1]) != code_point(code):
            fail(f"{path}: code {code} is {chr(code_point(code))}, not {heading[1]}")
        rows = lines[start + 1:start + 17]
        if any(len(row) != 8 or set(row) - {".", "#"} for row in rows):
            fail(f"{path}: glyph {code} needs rows of 8 '.' or '#'")
        drawn[code] = rows
    return drawn


def render():
    font = read_font(FONT)
    drawn = read_drawn(DRAWN)
    notice = "\n".join(("//   " + line).rstrip() for line in FONT_NOTICE.splitlines())
    out = [HEADER.format(notice=notice)]
    for code in range(256):
        point = code_point(code)
        if code in BLANK_CODES:
            rows = ["." * 8] * 16
            label = "blank"
        elif code in drawn:
            if point in font:
                fail(f"code {code} is drawn but the font has a glyph for it")
            rows = drawn[code]
            label = f"U+{point:04X} {chr(point)} drawn"
        elif point in font:
            rows = [f"{byte:08b}".replace("0", ".").replace("1", "#") for byte in font[point]]
            label = f"U+{point:04X} {chr(point)} font"
        else:
            fail(f"the font has no glyph for code {code} (U+{point:04X}); draw it")
        out.append(f"\n// {code} 0x{code:02X} {label}\n")
        out.extend(f'"{row}",\n' for row in rows)
    return "".join(out)


def main():
    text = render()
    if sys.argv[1:] == ["--check"]:
        if OUTPUT.read_text(encoding="utf-8") != text:
            fail(f"{OUTPUT} differs from what the script writes")
        return
    if sys.argv[1:]:
        sys.exit(__doc__)
    OUTPUT.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
