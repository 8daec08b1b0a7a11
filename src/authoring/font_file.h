#pragma once
// Custom fonts: 256 glyphs eight pixels wide, one byte a row (bit 7 leftmost), up to 16 rows,
// from PSF1 or PSF2 console fonts (gzip-compressed or not) or raw bitmaps; and PSF2 written.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/code_page_437.h"
#include "authoring/sources.h"

namespace authoring {

inline constexpr std::size_t font_glyphs = 256;
inline constexpr std::size_t tallest_custom_glyph = 16;  // 256 glyphs in 4,096 bytes

enum class FontFormat { automatic, psf, raw };
std::optional<FontFormat> font_format_named(std::string_view name);

// Which glyph of a PSF font goes to code c: the one its Unicode table gives for the code page
// 437 character c (the default, when the font has a table), or simply glyph c.
enum class GlyphOrder { unicode, file };
std::optional<GlyphOrder> glyph_order_named(std::string_view name);

struct FontImport {
  std::size_t height = 0;
  Bytes glyphs;                    // 256 x height bytes, glyph c at c x height
  std::size_t missing_glyphs = 0;  // codes the Unicode table has no glyph for (left blank)
};

// `raw_height` is the rows of a raw bitmap (which holds up to 256 glyphs one after the other).
// A file that is not a font, too wide or too tall, is an AuthoringError naming it.
FontImport read_font(std::span<const std::uint8_t> bytes, const std::string& file,
                     FontFormat format, std::optional<std::size_t> raw_height, GlyphOrder order,
                     const CodePage437& code_page);

// A PSF2 font of 256 glyphs `height` rows high, with no Unicode table (glyph c is code c).
Bytes write_psf2(std::span<const std::uint8_t> glyphs, std::size_t height);

}  // namespace authoring
