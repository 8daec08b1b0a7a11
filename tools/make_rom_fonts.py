#!/usr/bin/env python3
"""Writes src/pc/rom_fonts_data.cpp: the emulated video BIOS's 8x8, 8x14 and 8x16 character sets.

The glyphs come from the public-domain VGA console fonts of Debian's console-setup-linux package
(/usr/share/consolefonts/*-VGA8/14/16.psf.gz). Each PSF file carries a Unicode table; every code
page 437 position is looked up by the Unicode character IBM assigns to it. Only a glyph's first
Unicode entry is trusted: the later ones are bdf2psf's stand-ins (an arrow drawn for a triangle,
single lines drawn for double ones) and would give wrong glyphs.

No single file holds all of code page 437, so each size takes glyphs from a short, ordered list of
files. A few positions need more than a table look-up; see the notes at SOURCES below. Running the
script again on the same package version writes the same file byte for byte.

Usage: python3 tools/make_rom_fonts.py [output path]
"""

import gzip
import os
import struct
import sys

FONT_DIR = "/usr/share/consolefonts"
CHANGELOG = "/usr/share/doc/console-setup-linux/changelog.gz"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUTPUT = os.path.join(REPO, "src", "pc", "rom_fonts_data.cpp")

# Code page 437 as the IBM PC shows it: the graphic symbols at 0x01-0x1F and 0x7F, NUL (0x00)
# and NBSP (0xFF) blank.
CP437 = (
    "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"
)
assert len(CP437) == 256

# Other names the fonts use for the same symbol.
ALTERNATIVES = {0x10: [0x25B6], 0x11: [0x25C0]}  # ► as ▶, ◄ as ◀

BLANK_CODES = (0x00, 0x20, 0xFF)

SOURCES = {
    # 8x8: FullGreek-VGA8 is the most complete. Its Greek letters are not Greek: the legacy BDF
    # behind it holds the code page 437 glyphs 0xB6-0xFE but labels each with the ISO-8859-7
    # letter at the same byte (0xE0 alpha is filed as U+03B0, 0xEC infinity as U+03BC, 0xC6 as
    # U+0395, ...). Those glyphs are the matching, full-weight ones, so they are taken from there;
    # 0xB5 is filed as U+03F4. Three single/double box corners exist only in a thin one-pixel
    # drawing and are assembled from the font's own single and double lines instead.
    8: {
        "files": ["FullGreek-VGA8", "Uni2-VGA8"],
        "iso8859_7_letters_from": "FullGreek-VGA8",
        "relabelled": {0xB5: ("FullGreek-VGA8", 0x03F4)},
        "assembled_corners": True,
        "untrusted": set(),
        "cropped_from_16": (),
    },
    # 8x14: FullCyrSlav-VGA14 and Uni1-VGA14 share one consistent design; FullGreek-VGA14 adds
    # the single/double box corners and the Greek letters. Every 14-line file labels a copyright
    # sign as U+207F, so that entry is not used. Five symbols exist in no 14-line file; they are
    # the 8x16 glyph with its two bottom rows, which are blank, removed.
    14: {
        "files": ["FullCyrSlav-VGA14", "Uni1-VGA14", "FullGreek-VGA14"],
        "iso8859_7_letters_from": None,
        "relabelled": {},
        "assembled_corners": False,
        "untrusted": {0x207F},
        "cropped_from_16": (0x9E, 0xEC, 0xEF, 0xF0, 0xFC),
    },
    # 8x16: FullGreek-VGA16 (built from u_vga16.bdf) is the VGA ROM design; Uni2-VGA16 adds the
    # four accented letters the Greek set leaves out.
    16: {
        "files": ["FullGreek-VGA16", "Uni2-VGA16"],
        "iso8859_7_letters_from": None,
        "relabelled": {},
        "assembled_corners": False,
        "untrusted": set(),
        "cropped_from_16": (),
    },
}

# 0xA9 (reversed not sign) is missing from the 8- and 14-line files: it is 0xAA mirrored within
# the seven glyph columns, exactly as the 8x16 font draws the pair (checked below).
MIRRORED = {0xA9: 0xAA}


def read_psf(name):
    """Returns (height, glyphs, unicode lists) of a PSF1 or PSF2 font."""
    with gzip.open(os.path.join(FONT_DIR, name + ".psf.gz"), "rb") as f:
        data = f.read()
    tables = []
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        pos = 4
        glyphs = [data[pos + i * height : pos + (i + 1) * height] for i in range(count)]
        pos += count * height
        if not mode & 0x06:
            raise ValueError(name + ": no Unicode table")
        for _ in range(count):
            entries, in_sequence = [], False
            while True:
                (u,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if u == 0xFFFF:
                    break
                if u == 0xFFFE:
                    in_sequence = True
                elif not in_sequence:
                    entries.append(u)
            tables.append(entries)
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, header_size, flags, count, glyph_size, height, width = struct.unpack_from("<7I", data, 4)
        if width != 8 or glyph_size != height or not flags & 1:
            raise ValueError(name + ": not an 8-pixel-wide font with a Unicode table")
        pos = header_size
        glyphs = [data[pos + i * height : pos + (i + 1) * height] for i in range(count)]
        pos += count * height
        for _ in range(count):
            end = data.index(b"\xff", pos)
            chunk = data[pos:end].split(b"\xfe")[0]
            tables.append([ord(c) for c in chunk.decode("utf-8")])
            pos = end + 1
    else:
        raise ValueError(name + ": not a PSF font")
    return height, glyphs, tables


def primary_map(name):
    """Unicode code point -> glyph, using each glyph's first Unicode entry only."""
    height, glyphs, tables = read_psf(name)
    result = {}
    for glyph, entries in zip(glyphs, tables):
        if entries and entries[0] not in result:
            result[entries[0]] = bytes(glyph)
    return height, result


def mirror7(glyph):
    out = bytearray()
    for row in glyph:
        if row & 0x01:
            raise ValueError("glyph uses column 7")
        out.append(sum(0x80 >> (6 - c) for c in range(7) if row & (0x80 >> c)))
    return bytes(out)


def assembled_corners(font):
    """The single-horizontal/double-vertical corners and tee, drawn from the font's own lines."""
    single_h, double_v = font[0xC4], font[0xBA]  # ─ and ║
    bar = [r for r, bits in enumerate(single_h) if bits]
    if len(bar) != 1 or single_h[bar[0]] != 0xFF:
        raise ValueError("unexpected single horizontal line")
    bar = bar[0]

    def glyph(above, bar_bits, below):
        return bytes(
            (double_v[r] if above else 0) if r < bar else
            bar_bits if r == bar else
            (double_v[r] if below else 0)
            for r in range(len(single_h)))

    # The bar ends at the right-hand line of the double stroke, as in the double corners.
    return {
        0xB7: glyph(False, 0xFE, True),  # ╖
        0xBD: glyph(True, 0xFE, False),  # ╜
        0xD2: glyph(False, 0xFF, True),  # ╥
    }


def build(size, font16=None):
    cfg = SOURCES[size]
    maps = []
    for name in cfg["files"]:
        height, m = primary_map(name)
        if height != size:
            raise ValueError(f"{name}: {height} rows, expected {size}")
        maps.append((name, m))
    glyphs, notes, used = [None] * 256, [""] * 256, set()
    for code in range(256):
        if code in BLANK_CODES:
            glyphs[code] = bytes(size)
            continue
        for u in [ord(CP437[code])] + ALTERNATIVES.get(code, []):
            if u in cfg["untrusted"]:
                continue
            found = next(((n, m[u]) for n, m in maps if u in m), None)
            if found:
                glyphs[code] = found[1]
                used.add(found[0])
                if found[0] != cfg["files"][0]:
                    notes[code] = found[0]
                break
    hidden = cfg["iso8859_7_letters_from"]
    if hidden:
        _, m = primary_map(hidden)
        for code in range(0xB6, 0xFF):
            if code in (0xB7, 0xBB, 0xBD, 0xD2):  # not letters in ISO-8859-7
                continue
            glyph = m[code + 0x2D0]  # ISO-8859-7 letters sit at U+0386-U+03CE
            if glyph != glyphs[code]:
                glyphs[code] = glyph
                used.add(hidden)
                notes[code] = "filed as U+%04X" % (code + 0x2D0)
    for code, (name, u) in cfg["relabelled"].items():
        glyphs[code] = primary_map(name)[1][u]
        used.add(name)
        notes[code] = "filed as U+%04X" % u
    if cfg["assembled_corners"]:
        for code, glyph in assembled_corners(glyphs).items():
            glyphs[code] = glyph
            notes[code] = "assembled from 0xC4 and 0xBA"
    for code, source in MIRRORED.items():
        if glyphs[code] is None:
            glyphs[code] = mirror7(glyphs[source])
            notes[code] = "0x%02X mirrored" % source
    for code in cfg["cropped_from_16"]:
        if glyphs[code] is not None:
            raise ValueError("0x%02X is not missing" % code)
        tall = font16[code]
        if any(tall[size:]):
            raise ValueError("0x%02X: 8x16 rows below %d are not blank" % (code, size))
        glyphs[code] = tall[:size]
        notes[code] = "8x16 glyph, bottom rows cut"
    missing = [code for code in range(256) if glyphs[code] is None]
    for code in missing:
        glyphs[code] = bytes(size)
        notes[code] = "no glyph in the source fonts"
    return glyphs, notes, [n for n in cfg["files"] if n in used], missing


def package_version():
    with gzip.open(CHANGELOG, "rt", encoding="utf-8") as f:
        first = f.readline()
    return first.split("(")[1].split(")")[0]


def describe(code):
    ch = CP437[code]
    if 0x21 <= code <= 0x7E and ch not in "\\":
        return "0x%02X '%s'" % (code, ch)
    return "0x%02X U+%04X" % (code, ord(ch))


def emit_array(out, size, glyphs, notes):
    out.append("const std::array<std::uint8_t, 256 * %d> rom_font_8x%d = {{" % (size, size))
    for code in range(256):
        row = ", ".join("0x%02X" % b for b in glyphs[code])
        note = "  (%s)" % notes[code] if notes[code] else ""
        out.append("    %s,  // %s%s" % (row, describe(code), note))
    out.append("}};")


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUTPUT
    g16, n16, used16, miss16 = build(16)
    # The mirror rule used for 0xA9 in the smaller fonts, checked on the font that has both.
    if mirror7(g16[0xAA]) != g16[0xA9]:
        raise ValueError("0xA9 is not 0xAA mirrored in the 8x16 font")
    g14, n14, used14, miss14 = build(14, g16)
    g8, n8, used8, miss8 = build(8)

    version = package_version()
    lines = [
        "// Generated by tools/make_rom_fonts.py; do not edit. Run `python3 tools/make_rom_fonts.py`",
        "// to regenerate.",
        "//",
        "// Glyphs from the VGA console fonts of Debian's console-setup-linux %s package" % version,
        "// (/usr/share/consolefonts), mapped to code page 437 through each font's Unicode table:",
        "//   8x8:  " + ", ".join(n + ".psf.gz" for n in used8),
        "//   8x14: " + ", ".join(n + ".psf.gz" for n in used14),
        "//   8x16: " + ", ".join(n + ".psf.gz" for n in used16),
        "// Debian's copyright file for the package: \"All console fonts are public domain by",
        "// nature.\" The full notice, including the terms of the BDF fonts they were built from, is",
        "// in assets/fonts/LICENSE-rom-fonts.txt. A note in parentheses marks a glyph taken from a",
        "// later file of the list or not by a plain look-up; tools/make_rom_fonts.py explains why.",
        "",
        '#include "pc/rom_fonts.h"',
        "",
        "namespace pc {",
        "",
        "// clang-format off",
    ]
    emit_array(lines, 8, g8, n8)
    lines.append("")
    emit_array(lines, 14, g14, n14)
    lines.append("")
    emit_array(lines, 16, g16, n16)
    lines += ["// clang-format on", "", "}  // namespace pc", ""]
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))
    for size, missing in ((8, miss8), (14, miss14), (16, miss16)):
        if missing:
            print("8x%d: no glyph for %s (left blank)" % (size, " ".join("0x%02X" % c for c in missing)))
    print("wrote " + os.path.relpath(output, REPO))


if __name__ == "__main__":
    main()
