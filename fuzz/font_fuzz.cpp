// The font import on any file: PSF1 or PSF2, gzip-compressed or not, or a raw bitmap of any
// height, glyphs by the Unicode table or by number. It ends with 256 glyphs of 1..16 rows or
// an AuthoringError. Input: a byte (bit 0: raw, bit 1: glyph c is code c, bits 2-7: the raw
// height), then the file.

#include <cstdint>
#include <cstdlib>

#include "authoring/authoring_error.h"
#include "authoring/code_page_437.h"
#include "authoring/font_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const authoring::CodePage437 code_page;
  const bool raw = (data[0] & 1) != 0;
  const auto order =
      (data[0] & 2) != 0 ? authoring::GlyphOrder::file : authoring::GlyphOrder::unicode;
  const std::size_t height = data[0] >> 2;
  try {
    const authoring::FontImport font = authoring::read_font(
        {data + 1, size - 1}, "font.psf",
        raw ? authoring::FontFormat::raw : authoring::FontFormat::automatic,
        raw ? std::optional<std::size_t>(height) : std::nullopt, order, code_page);
    if (font.height < 1 || font.height > authoring::tallest_custom_glyph) std::abort();
    if (font.glyphs.size() != authoring::font_glyphs * font.height) std::abort();
    if (font.missing_glyphs > authoring::font_glyphs) std::abort();
  } catch (const authoring::AuthoringError&) {
  }
  return 0;
}
