#!/usr/bin/python3
"""Draws the application icon at every size it ships in, from one description.

The picture: a bevelled tile in the panel's colours holding a white frame and,
in its lower left corner, a cyan one of the same 4:3 proportion; one diagonal
runs through the corners of both, and handles sit on the outer frame's
corners. It is described once, in units of a 32-pixel grid, and drawn from
that description as pixels at each size and as SVG paths.

Writes:
  assets/icon.xpm                the 32x32 icon the window shows, 256 colours
  assets/icon_window_sizes.inc   the other sizes the window offers its manager
  assets/icons/org.kestrum.Kestrum.svg        the scalable theme icon
  assets/icons/NxN/org.kestrum.Kestrum.png    the theme icon at each hicolor size
  assets/kestrum.ico             the Windows icon: every hicolor size, 256 colours

Running it again reproduces the committed files byte for byte.

Usage: /usr/bin/python3 tools/make_icon.py [--check]
  --check  compare with the committed files instead of writing them
"""

import math
import struct
import sys
import zlib
from pathlib import Path

ASSETS = Path(__file__).resolve().parent.parent / "assets"
APP_ID = "org.kestrum.Kestrum"
GRID = 32  # the description's units: pixels of the 32x32 icon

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

# The description. The tile fills the grid with corners of this radius; its
# black outline and then its bevel are each one unit deep.
TILE_RADIUS = 5
# Left, top, right and bottom edges of the outer frame: 21 by 16 units, so
# that its diagonal takes 5 steps of 4 across and 3 up.
OUTER = (5, 8, 26, 24)
# The inner frame shares the outer's lower left corner and takes 3 of those
# steps, so the diagonal meets its upper right corner exactly.
INNER = (5, 14, 18, 24)
# Handles on the outer frame's corners, this many units square.
HANDLE = 3

THEME_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
WINDOW_SIZES = [16, 32, 48, 64]  # offered to the window manager; 32 is the XPM


def to_pixels(units, size):
    """A grid position at `size` pixels, halves rounded up."""
    return math.floor(units * size / GRID + 0.5)


def draw(size):
    """The icon as rows of XPM keys, `size` pixels square."""
    line = max(1, to_pixels(1, size))
    radius = TILE_RADIUS * size / GRID

    def in_tile(x, y):
        if not (0 <= x < size and 0 <= y < size):
            return False
        # The pixel's centre, against the nearest corner's circle.
        cx = min(max(x + 0.5, radius), size - radius)
        cy = min(max(y + 0.5, radius), size - radius)
        return (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius

    def near_edge(x, y, distance, directions):
        return not all(in_tile(x + dx * distance, y + dy * distance) for dx, dy in directions)

    def tile_key(x, y):
        if not in_tile(x, y):
            return " "
        if near_edge(x, y, line, [(0, -1), (-1, 0), (0, 1), (1, 0)]):
            return "k"
        lit = near_edge(x, y, 2 * line, [(0, -1), (-1, 0)])
        shaded = near_edge(x, y, 2 * line, [(0, 1), (1, 0)])
        if lit and shaded:
            # Where a lit edge meets a shaded one, the corner splits on its diagonal.
            return "l" if x + y < size - 1 else "d"
        if lit or shaded:
            return "l" if lit else "d"
        return "g"

    canvas = [[tile_key(x, y) for x in range(size)] for y in range(size)]

    def fill(left, top, right, bottom, key):
        for y in range(top, bottom):
            for x in range(left, right):
                canvas[y][x] = key

    def frame(box, key):
        left, top, right, bottom = (to_pixels(v, size) for v in box)
        fill(left, top, right, bottom, "k")
        fill(left + line, top + line, right - line, bottom - line, key)
        return left, top, right, bottom

    left, top, right, bottom = frame(OUTER, "w")
    frame(INNER, "c")
    # The diagonal, a square brush `line` pixels wide, from the lower left
    # corner to the upper right.
    x0, y0, x1, y1 = left, bottom - line, right - line, top
    dx, dy = x1 - x0, -(y0 - y1)
    error = dx + dy
    while True:
        fill(x0, y0, x0 + line, y0 + line, "k")
        if (x0, y0) == (x1, y1):
            break
        doubled = 2 * error
        if doubled >= dy:
            error += dy
            x0 += 1
        if doubled <= dx:
            error += dx
            y0 -= 1
    # A handle is HANDLE lines square, centred on the frame's corner.
    handle = HANDLE * line
    reach = (handle - line) // 2
    for x in (left, right - line):
        for y in (top, bottom - line):
            fill(x - reach, y - reach, x - reach + handle, y - reach + handle, "k")
    return ["".join(row) for row in canvas]


def indices(rows):
    keys = [key for key, _, _ in COLOURS]
    return [keys.index(key) for row in rows for key in row]


def rgba(colour):
    if colour == "None":
        return (0, 0, 0, 0)
    return (int(colour[1:3], 16), int(colour[3:5], 16), int(colour[5:7], 16), 255)


def xpm_text():
    rows = draw(GRID)
    lines = [
        "/* XPM */",
        "/* Written by tools/make_icon.py. MIT licence, see LICENSE. */",
        "static constexpr const char* ICON_XPM[] = {",
        f'"{GRID} {GRID} {len(COLOURS)} 1",',
    ]
    lines.extend(f'"{key} c {colour}",  /* {name} */' for key, colour, name in COLOURS)
    lines.extend(f'"{row}",' for row in rows)
    lines.append("};")
    return "\n".join(lines) + "\n"


def window_sizes_text():
    lines = [
        "// Written by tools/make_icon.py from the icon's one description; palette",
        "// indices into ICON_PALETTE, row by row, top row first.",
    ]
    for size in WINDOW_SIZES:
        if size == GRID:
            continue
        values = indices(draw(size))
        lines.append(f"constexpr uint8_t ICON_{size}_INDICES[{size} * {size}] = {{")
        for at in range(0, len(values), size):
            lines.append("    " + ", ".join(str(v) for v in values[at:at + size]) + ",")
        lines.append("};")
    return "\n".join(lines) + "\n"


def png_bytes(size):
    """An indexed-colour PNG, deflated by zlib at its highest level, which
    gives the same bytes each time."""

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))

    values = indices(draw(size))
    raw = b"".join(b"\0" + bytes(values[y * size:(y + 1) * size]) for y in range(size))
    stream = zlib.compress(raw, 9)
    colours = [rgba(colour) for _, colour, _ in COLOURS]
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", b"".join(bytes(c[:3]) for c in colours)) +
            chunk(b"tRNS", bytes(c[3] for c in colours)) +
            chunk(b"IDAT", bytes(stream)) + chunk(b"IEND", b""))


def ico_bytes():
    """Every theme size in one icon file, smallest first: 256-colour bitmaps
    with their transparency mask, and the 256-pixel size as the PNG, which
    is how icon files hold that size."""
    colours = [rgba(colour) for _, colour, _ in COLOURS]
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b, _ in colours)
    palette += bytes(4 * (256 - len(colours)))
    images = []
    for size in THEME_SIZES:
        if size == 256:
            images.append((size, png_bytes(size)))
            continue
        values = indices(draw(size))
        rows = [values[y * size:(y + 1) * size] for y in range(size)]
        pixel_row = (size + 3) // 4 * 4
        mask_row = ((size + 31) // 32) * 4
        pixels = b"".join(bytes(row) + bytes(pixel_row - size) for row in reversed(rows))
        mask = bytearray()
        for row in reversed(rows):
            bits = bytearray(mask_row)
            for x, value in enumerate(row):
                if colours[value][3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        # The header's height counts the pixels and the mask together.
        header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 8, 0,
                             len(pixels) + len(mask), 0, 0, 256, 0)
        images.append((size, header + palette + pixels + bytes(mask)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    data = b""
    for size, image in images:
        side = size if size < 256 else 0  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 8, len(image), offset)
        offset += len(image)
        data += image
    return directory + data


def svg_text():
    colour = {key: value for key, value, _ in COLOURS}

    def rounded(inset, key, clip=""):
        side = GRID - 2 * inset
        return (f'  <rect x="{inset}" y="{inset}" width="{side}" height="{side}" '
                f'rx="{TILE_RADIUS - inset}" fill="{colour[key]}"{clip}/>')

    def frame(box, key):
        left, top, right, bottom = box
        return (f'  <rect x="{left + 0.5}" y="{top + 0.5}" width="{right - left - 1}" '
                f'height="{bottom - top - 1}" fill="{colour[key]}" stroke="#000000"/>')

    left, top, right, bottom = OUTER
    reach = (HANDLE - 1) // 2
    handles = "".join(
        f"M{x - reach},{y - reach}h{HANDLE}v{HANDLE}h-{HANDLE}z"
        for x in (left, right - 1) for y in (top, bottom - 1))
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<!-- Written by tools/make_icon.py. MIT licence, see LICENSE. -->",
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" '
        f'viewBox="0 0 {GRID} {GRID}">',
        "  <clipPath id=\"lit\">",
        f'    <path d="M0,0H{GRID}L0,{GRID}z"/>',
        "  </clipPath>",
        rounded(0, "k"),
        rounded(1, "d"),
        rounded(1, "l", ' clip-path="url(#lit)"'),
        rounded(2, "g"),
        frame(OUTER, "w"),
        frame(INNER, "c"),
        f'  <path d="M{left + 0.5},{bottom - 0.5}L{right - 0.5},{top + 0.5}" '
        'stroke="#000000" stroke-linecap="square"/>',
        f'  <path d="{handles}" fill="#000000"/>',
        "</svg>",
    ]
    return "\n".join(lines) + "\n"


def outputs():
    files = {
        ASSETS / "icon.xpm": xpm_text().encode("ascii"),
        ASSETS / "icon_window_sizes.inc": window_sizes_text().encode("ascii"),
        ASSETS / "icons" / f"{APP_ID}.svg": svg_text().encode("ascii"),
        ASSETS / "kestrum.ico": ico_bytes(),
    }
    for size in THEME_SIZES:
        files[ASSETS / "icons" / f"{size}x{size}" / f"{APP_ID}.png"] = png_bytes(size)
    return files


def main():
    files = outputs()
    if sys.argv[1:] == ["--check"]:
        differing = [str(path) for path, data in files.items()
                     if not path.is_file() or path.read_bytes() != data]
        if differing:
            sys.exit("make_icon: these differ from what the script writes:\n  " +
                     "\n  ".join(differing))
        return
    if sys.argv[1:]:
        sys.exit(__doc__)
    for path, data in files.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


if __name__ == "__main__":
    main()
