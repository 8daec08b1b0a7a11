#pragma once
// The glyphs a font number of an image draws, as the player finds them: a ROM character set by
// its selector, or the image's custom font. For check's question whether a character shows
// anything at all, and in which colours.

#include <cstdint>
#include <optional>
#include <vector>

#include "image/intro_image.h"

namespace authoring {

// Whether character `code` of font number `font` (0..7) has no pixel set in the rows the
// player draws of it; nothing when the font is not one the player draws safely (a selector
// that names no ROM font, a height outside 1..32), whose faults check tells elsewhere.
std::optional<bool> glyph_blank(const image::IntroImage& image, std::uint8_t font,
                                std::uint8_t code);

// The rows of character `code` of font number `font` (0..7) as the player reads them, one byte
// a row, bit 7 the leftmost pixel, FontHeights[font] of them; nothing when they are not all
// known (a font the player does not draw safely, a glyph past the end of its ROM set).
std::optional<std::vector<std::uint8_t>> glyph_rows(const image::IntroImage& image,
                                                    std::uint8_t font, std::uint8_t code);

}  // namespace authoring
