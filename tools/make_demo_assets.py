#!/usr/bin/env python3
"""Writes the picture and the two bitmap fonts of mode13's built-in demo intro (assets/demo/).

- picture.png: 320x200, 8-bit indexed, the palette laid out for the intro: a sky of 64 blues to
  orange over a ringed sun (32 entries that palette cycling turns into pulsing rings), stars
  (16 entries that twinkle), mountains (eight entries the scroller can be kept behind), a
  perspective floor (32 entries whose cycling moves its stripes toward the viewer), the title
  "mode13" in chrome, and the scroller's own colours (a 39-entry rainbow and a 25-entry gold
  ramp).
- fonts/italic16.bin, fonts/outline16.bin and fonts/bold16.bin: raw 8x16 bitmap fonts, 256
  glyphs in code page 437 order, made from Debian's console font Uni2-VGA16 (public domain):
  every glyph slanted, drawn as its outline, or drawn twice a pixel apart.

Everything is computed; running the script again writes the same bytes.

Usage: python3 tools/make_demo_assets.py
"""

import gzip
import math
import os
import struct
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(REPO, "assets", "demo")
FONT = "/usr/share/consolefonts/Uni2-VGA16.psf.gz"

WIDTH, HEIGHT = 320, 200
HORIZON = 120

# The palette's layout.
WHITE, LIGHT, GRID, GRID_DARK = 1, 2, 3, 4
SKY, SUN, STARS, MOUNTAINS, FLOOR, RAINBOW, GOLD = 32, 96, 128, 144, 160, 192, 231

# Code page 437 as the PC draws it: the control bytes as their symbols.
CP437 = ("\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
         + bytes(range(0x20, 0x7F)).decode("ascii") + "⌂"
         + bytes(range(0x80, 0x100)).decode("cp437"))


def read_font(path):
    """The 256 glyphs of code page 437 (16 bytes each) from a PSF1 font with a Unicode table;
    a glyph is the one whose first table entry is the character, else one that lists it."""
    data = gzip.open(path).read()
    assert data[:2] == b"\x36\x04", "a PSF1 font"
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + g * height:4 + (g + 1) * height] for g in range(count)]
    drawn, stands_in = {}, {}
    at = 4 + count * height
    for g in range(count):
        first, sequence = True, False
        while True:
            (value,) = struct.unpack_from("<H", data, at)
            at += 2
            if value == 0xFFFF:
                break
            if value == 0xFFFE:
                sequence = True
            if sequence:
                continue
            (drawn if first else stands_in).setdefault(chr(value), g)
            first = False
    font = []
    for c in CP437:
        g = drawn.get(c, stands_in.get(c))
        font.append(glyphs[g] if g is not None and c != "\u0000" else bytes(height))
    return font


def italic(glyph):
    # Rows above the middle lean right, rows below lean left: a slant of one pixel in four rows.
    rows = []
    for r, row in enumerate(glyph):
        shift = (8 - r) // 4
        rows.append((row >> shift) if shift >= 0 else (row << -shift) & 0xFF)
    return bytes(rows)


def outline(glyph):
    # The pixels around the glyph, not the glyph itself.
    grown = []
    for r in range(len(glyph)):
        around = 0
        for dr in (-1, 0, 1):
            if 0 <= r + dr < len(glyph):
                row = glyph[r + dr]
                around |= row | (row << 1 & 0xFF) | (row >> 1)
        grown.append(around & ~glyph[r] & 0xFF)
    return bytes(grown)


def bold(glyph):
    return bytes(row | (row >> 1) for row in glyph)


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def palette():
    p = [(0, 0, 0)] * 256
    p[WHITE], p[LIGHT], p[GRID], p[GRID_DARK] = (63, 63, 63), (48, 48, 52), (10, 50, 58), (4, 20, 28)
    stops = [(0, 0, 8), (6, 2, 30), (30, 6, 40), (58, 20, 22), (63, 42, 8)]
    for i in range(64):
        t = i / 63 * (len(stops) - 1)
        k = min(int(t), len(stops) - 2)
        p[SKY + i] = lerp(stops[k], stops[k + 1], t - k)
    for i in range(32):  # one turn of a hot colour wheel: yellow, orange, red and back
        t = (1 - math.cos(2 * math.pi * i / 32)) / 2
        p[SUN + i] = lerp((63, 60, 20), (60, 12, 4), t)
    for i in range(16):  # one bright star colour among dim ones
        p[STARS + i] = (63, 63, 63) if i == 0 else (40, 40, 48) if i in (1, 15) else (16, 16, 26)
    for i in range(16):
        p[MOUNTAINS + i] = lerp((4, 2, 10), (22, 10, 30), i / 15)
    for i in range(32):  # the floor's stripes: a bright one, then fading
        p[FLOOR + i] = lerp((63, 20, 58), (2, 0, 10), min(i, 12) / 12)
    for i in range(39):  # the rainbow: hue round the circle
        h = i / 39 * 6
        c = [(1, (h % 1), 0), (1 - h % 1, 1, 0), (0, 1, h % 1), (0, 1 - h % 1, 1), (h % 1, 0, 1),
             (1, 0, 1 - h % 1)][int(h)]
        p[RAINBOW + i] = tuple(round(12 + 51 * x) for x in c)
    for i in range(25):  # gold to white and back
        t = 1 - abs(i - 12) / 12
        p[GOLD + i] = lerp((40, 22, 2), (63, 63, 50), t)
    return p


def random_numbers(seed):
    # A fixed linear congruential sequence, so that the stars stand where they stood.
    while True:
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        yield seed


def picture(title_font):
    pixels = bytearray(WIDTH * HEIGHT)
    mountains = [HORIZON - 18 - 14 * math.sin(x / 23) - 9 * math.sin(x / 7.3 + 1) - 5 * math.sin(x / 3.1)
                 for x in range(WIDTH)]
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if y < HORIZON:
                d = math.hypot(x - 160, (y - 96) * 1.1)
                if d < 44:
                    v = SUN + int(d / 1.5) % 32
                else:
                    v = SKY + min(63, y * 64 // HORIZON)
                if y > mountains[x]:
                    shade = int((mountains[x] - mountains[x - 1]) * 4 + 4) if x else 4
                    v = MOUNTAINS + max(0, min(7, shade))
            else:
                depth = y - HORIZON + 1
                # Stripes too fine to draw near the horizon are the floor's darkest colour.
                v = FLOOR + (int(480 / depth) % 32 if depth > 4 else 31)
                # Lines that meet at the vanishing point.
                offset = (x - 160) * 24 / depth
                if abs(offset - round(offset / 16) * 16) < 24 / depth * 0.6:
                    v = GRID if depth > 8 else GRID_DARK
            pixels[y * WIDTH + x] = v
    numbers = random_numbers(1987)
    for _ in range(140):
        x, y = next(numbers) % WIDTH, next(numbers) % (HORIZON - 20)
        if pixels[y * WIDTH + x] < SUN:
            pixels[y * WIDTH + x] = STARS + next(numbers) % 16
    # The title, each glyph of the 8x16 font drawn three times its size, in chrome.
    text = "mode13"
    left, top = (WIDTH - len(text) * 24) // 2, 8
    for k, c in enumerate(text):
        glyph = title_font[ord(c)]
        for r in range(16):
            for col in range(8):
                if glyph[r] & (0x80 >> col):
                    for dy in range(3):
                        for dx in range(3):
                            y = top + 3 * r + dy
                            pixels[y * WIDTH + left + 24 * k + 3 * col + dx] = GOLD + (y - top) % 25
    return bytes(pixels)


def png(pixels, pal):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 3, 0, 0, 0)
    plte = b"".join(bytes(((v << 2) | (v >> 4) for v in c)) for c in pal)
    raw = b"".join(b"\0" + pixels[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", plte)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    font = read_font(FONT)
    with open(os.path.join(OUT, "picture.png"), "wb") as f:
        f.write(png(picture(font), palette()))
    with open(os.path.join(OUT, "fonts", "italic16.bin"), "wb") as f:
        f.write(b"".join(italic(g) for g in font))
    with open(os.path.join(OUT, "fonts", "outline16.bin"), "wb") as f:
        f.write(b"".join(outline(g) for g in font))
    with open(os.path.join(OUT, "fonts", "bold16.bin"), "wb") as f:
        f.write(b"".join(bold(g) for g in font))


if __name__ == "__main__":
    main()
