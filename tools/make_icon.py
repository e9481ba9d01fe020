#!/usr/bin/python3
"""Draws the 32x32 application icon and writes it to assets/icon.xpm.

The picture: a bevelled tile in the panel's colours holding a white frame and,
in its lower left corner, a cyan one of the same 4:3 proportion; one diagonal
runs through the corners of both, and handles sit on the outer frame's
corners. Running it again reproduces the committed file byte for byte.

Usage: /usr/bin/python3 tools/make_icon.py [--check]
  --check  compare with the committed file instead of writing it
"""

import sys
from pathlib import Path

OUTPUT = Path(__file__).resolve().parent.parent / "assets" / "icon.xpm"
SIZE = 32

# Key, XPM colour, what it is. The first one becomes palette index 0.
COLOURS = [
    (" ", "None", "transparent"),
    ("k", "#000000", "black"),
    ("w", "#FFFFFF", "white"),
    ("g", "#B4B9A7", "panel grey"),
    ("l", "#DADDD4", "bevel light"),
    ("d", "#595C53", "bevel dark"),
    ("c", "#00FFFF", "cyan"),
]

# How far the tile's rounded outline stays in from the sides on the first
# rows; the last rows mirror them.
CORNER_INSETS = [3, 1, 1]

# Left, top, right and bottom of the outer frame, inclusive: 21 by 16
# pixels, so that its diagonal takes 5 steps of 4 across and 3 up.
OUTER = (5, 8, 25, 23)
# The inner frame shares the outer's lower left corner and takes 3 of those
# steps, so the diagonal meets its upper right corner exactly.
INNER = (5, 14, 17, 23)


def inset(y):
    if y < len(CORNER_INSETS):
        return CORNER_INSETS[y]
    if SIZE - 1 - y < len(CORNER_INSETS):
        return CORNER_INSETS[SIZE - 1 - y]
    return 0


def in_tile(x, y):
    return 0 <= y < SIZE and inset(y) <= x < SIZE - inset(y)


def tile_key(x, y):
    """The tile's colour at (x, y): a black outline, then a bevel lit from
    the upper left, then panel grey."""

    def near_edge(distance, pairs):
        return not all(in_tile(x + dx * distance, y + dy * distance) for dx, dy in pairs)

    if not in_tile(x, y):
        return " "
    if near_edge(1, [(0, -1), (-1, 0), (0, 1), (1, 0)]):
        return "k"
    lit = near_edge(2, [(0, -1), (-1, 0)])
    shaded = near_edge(2, [(0, 1), (1, 0)])
    if lit and shaded:
        # Where a lit edge meets a shaded one, the corner splits on its diagonal.
        return "l" if x + y < SIZE - 1 else "d"
    if lit or shaded:
        return "l" if lit else "d"
    return "g"


def draw_frame(canvas, box, fill):
    left, top, right, bottom = box
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            canvas[y][x] = "k" if edge else fill


def draw_line(canvas, start, end, key):
    (x0, y0), (x1, y1) = start, end
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    step_x, step_y = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
    error = dx + dy
    while True:
        canvas[y0][x0] = key
        if (x0, y0) == (x1, y1):
            return
        doubled = 2 * error
        if doubled >= dy:
            error += dy
            x0 += step_x
        if doubled <= dx:
            error += dx
            y0 += step_y


def draw_handle(canvas, x, y):
    for row in range(y - 1, y + 2):
        for column in range(x - 1, x + 2):
            canvas[row][column] = "k"


def draw():
    canvas = [[tile_key(x, y) for x in range(SIZE)] for y in range(SIZE)]
    draw_frame(canvas, OUTER, "w")
    draw_frame(canvas, INNER, "c")
    left, top, right, bottom = OUTER
    draw_line(canvas, (left, bottom), (right, top), "k")
    for x in (left, right):
        for y in (top, bottom):
            draw_handle(canvas, x, y)
    return ["".join(row) for row in canvas]


def render():
    rows = draw()
    lines = [
        "/* XPM */",
        "/* Written by tools/make_icon.py. MIT licence, see LICENSE. */",
        "static constexpr const char* ICON_XPM[] = {",
    ]
    lines.append(f'"{SIZE} {SIZE} {len(COLOURS)} 1",')
    lines.extend(f'"{key} c {colour}",  /* {name} */' for key, colour, name in COLOURS)
    lines.extend(f'"{row}",' for row in rows)
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    text = render()
    if sys.argv[1:] == ["--check"]:
        if OUTPUT.read_text(encoding="ascii") != text:
            sys.exit(f"make_icon: {OUTPUT} differs from what the script writes")
        return
    if sys.argv[1:]:
        sys.exit(__doc__)
    OUTPUT.write_text(text, encoding="ascii")


if __name__ == "__main__":
    main()
