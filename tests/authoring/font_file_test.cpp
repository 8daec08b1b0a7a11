// Custom fonts from PSF1, PSF2 (plain or gzip) and raw bitmaps, and the PSF2 unpack writes.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "authoring/authoring_error.h"
#include "authoring/code_page_437.h"
#include "authoring/font_file.h"
#include "fixtures.h"

namespace {

using authoring::FontFormat;
using authoring::GlyphOrder;
using fixtures::Bytes;

void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, unsigned v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// PSF1: 36 04, mode, height; the glyphs; with mode bit 1, a table of u16 entries per glyph
// ending in FFFF.
Bytes psf1(std::uint8_t mode, std::uint8_t height, std::size_t glyphs,
           const std::function<std::uint8_t(std::size_t glyph, std::size_t row)>& row,
           const std::map<std::size_t, std::vector<unsigned>>& table = {}) {
  Bytes out{0x36, 0x04, mode, height};
  for (std::size_t g = 0; g < glyphs; ++g) {
    for (std::size_t r = 0; r < height; ++r) out.push_back(row(g, r));
  }
  if ((mode & 0x02) != 0) {
    for (std::size_t g = 0; g < glyphs; ++g) {
      if (const auto it = table.find(g); it != table.end()) {
        for (const unsigned u : it->second) put16(out, u);
      }
      put16(out, 0xFFFF);
    }
  }
  return out;
}

// PSF2: the 32-byte header, the glyphs, and with flag 1 a table of UTF-8 entries ending in FF.
Bytes psf2(unsigned height, unsigned width, std::size_t glyphs, std::uint8_t fill,
           const std::map<std::size_t, std::string>& table = {}) {
  Bytes out;
  put32(out, 0x864AB572);
  put32(out, 0);
  put32(out, 32);
  put32(out, table.empty() ? 0 : 1);
  put32(out, static_cast<unsigned>(glyphs));
  put32(out, height);
  put32(out, height);
  put32(out, width);
  for (std::size_t g = 0; g < glyphs; ++g) {
    for (unsigned r = 0; r < height; ++r) out.push_back(static_cast<std::uint8_t>(fill + g));
  }
  if (!table.empty()) {
    for (std::size_t g = 0; g < glyphs; ++g) {
      if (const auto it = table.find(g); it != table.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
      out.push_back(0xFF);
    }
  }
  return out;
}

Bytes gzip(const Bytes& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(data.size() + 1024);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

authoring::FontImport read(const Bytes& bytes, GlyphOrder order = GlyphOrder::unicode,
                           FontFormat format = FontFormat::automatic,
                           std::optional<std::size_t> height = std::nullopt) {
  const authoring::CodePage437 code_page;
  return authoring::read_font(bytes, "font.psf", format, height, order, code_page);
}

Bytes glyph(const authoring::FontImport& font, std::size_t c) {
  return Bytes(font.glyphs.begin() + static_cast<std::ptrdiff_t>(c * font.height),
               font.glyphs.begin() + static_cast<std::ptrdiff_t>((c + 1) * font.height));
}

TEST(FontFile, Psf1WithoutATableKeepsItsGlyphOrder) {
  const Bytes file = psf1(
      0, 8, 256, [](std::size_t g, std::size_t r) { return static_cast<std::uint8_t>(g ^ r); });
  const authoring::FontImport font = read(file);
  ASSERT_EQ(font.height, 8u);
  ASSERT_EQ(font.glyphs.size(), 256u * 8);
  EXPECT_EQ(glyph(font, 0x41), (Bytes{0x41, 0x40, 0x43, 0x42, 0x45, 0x44, 0x47, 0x46}));
  EXPECT_EQ(font.glyphs[255 * 8 + 7], 0xF8);
  EXPECT_EQ(read(gzip(file)).glyphs, font.glyphs);  // the same font, gzip-compressed
}

TEST(FontFile, AUnicodeTablePutsEachGlyphAtItsCodePage437Code) {
  // 512 glyphs; glyph 300 is drawn for 'A'; glyph 65 is drawn for Greek Alpha and lists 'A'
  // only as a stand-in; glyph 400 is drawn for the smiley of code 01h, glyph 401 for 'é' (82h).
  const Bytes file =
      psf1(0x03, 8, 512, [](std::size_t g, std::size_t) { return static_cast<std::uint8_t>(g); },
           {{65, {0x0391, 0x0041}}, {300, {0x0041}}, {400, {0x263A}}, {401, {0x00E9}}});
  const authoring::FontImport font = read(file);
  EXPECT_EQ(glyph(font, 0x41), Bytes(8, 300 & 0xFF));
  EXPECT_EQ(glyph(font, 0x01), Bytes(8, 400 & 0xFF));
  EXPECT_EQ(glyph(font, 0x82), Bytes(8, 401 & 0xFF));
  EXPECT_EQ(glyph(font, 0x42), Bytes(8, 0));
  EXPECT_EQ(font.missing_glyphs, 254u - 3u);  // codes 01h..FEh but the three found
  // In file order instead: glyph c is glyph c of the file.
  const authoring::FontImport in_order = read(file, GlyphOrder::file);
  EXPECT_EQ(glyph(in_order, 0x41), Bytes(8, 0x41));
  EXPECT_EQ(in_order.missing_glyphs, 0u);
}

TEST(FontFile, Psf2WithAUtf8Table) {
  const Bytes file = psf2(16, 8, 4, 0x10, {{2, "\xe2\x98\xba"}, {3, "x\xc3\xa9"}});
  const authoring::FontImport font = read(file);
  ASSERT_EQ(font.height, 16u);
  EXPECT_EQ(glyph(font, 0x01), Bytes(16, 0x12));
  EXPECT_EQ(glyph(font, 'x'), Bytes(16, 0x13));
  EXPECT_EQ(glyph(font, 0x82), Bytes(16, 0x13));  // é, the glyph's second entry
  const authoring::FontImport narrow = read(psf2(12, 6, 256, 0));
  EXPECT_EQ(narrow.height, 12u);
  EXPECT_EQ(glyph(narrow, 7), Bytes(12, 7));
}

TEST(FontFile, RawBitmapsHoldUpTo256Glyphs) {
  Bytes half(128 * 8);
  for (std::size_t i = 0; i < half.size(); ++i) half[i] = static_cast<std::uint8_t>(i / 8);
  const authoring::FontImport font = read(half, GlyphOrder::unicode, FontFormat::raw, 8);
  EXPECT_EQ(glyph(font, 127), Bytes(8, 127));
  EXPECT_EQ(glyph(font, 128), Bytes(8, 0));
  EXPECT_EQ(font.glyphs.size(), 256u * 8);
}

TEST(FontFile, FontsThatCannotBeCustomFontsAreErrors) {
  struct Case {
    Bytes file;
    FontFormat format;
    std::optional<std::size_t> height;
    const char* message;
  };
  Bytes cut = psf1(0, 16, 256, [](std::size_t, std::size_t) { return std::uint8_t{0}; });
  cut.resize(1000);
  const std::vector<Case> cases = {
      {psf2(16, 9, 256, 0),
       FontFormat::automatic,
       {},
       "font.psf: glyphs 9 pixels wide; a custom font's glyphs are 8 pixels wide"},
      {psf2(20, 8, 256, 0),
       FontFormat::automatic,
       {},
       "font.psf: glyphs 20 rows high; a custom font holds 256 glyphs of at most 16 rows"},
      {cut, FontFormat::automatic, {}, "font.psf: the PSF1 font ends inside its glyphs"},
      {Bytes(1001, 1), FontFormat::raw, 8,
       "font.psf: 1001 bytes is not a whole number of glyphs of 8 rows, 256 at most"},
      {Bytes(16 * 257, 1), FontFormat::raw, 16,
       "font.psf: 4112 bytes is not a whole number of glyphs of 16 rows, 256 at most"},
      {Bytes(64, 1), FontFormat::psf, {}, "font.psf: not a PSF font"},
      {Bytes{0x1F, 0x8B, 0x08, 0, 1, 2, 3},
       FontFormat::automatic,
       {},
       "font.psf: broken gzip data"},
      // A gzip bomb: 16 MiB of zeros in 16 KiB; the import stops unpacking at a font's size.
      {gzip(Bytes(16 << 20, 0)),
       FontFormat::automatic,
       {},
       "font.psf: the gzip data unpacks to more than a font's size"},
  };
  for (const Case& c : cases) {
    try {
      read(c.file, GlyphOrder::unicode, c.format, c.height);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const authoring::AuthoringError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(FontFile, Psf2AsUnpackWritesIt) {
  Bytes glyphs(256 * 14);
  for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes file = authoring::write_psf2(glyphs, 14);
  const Bytes header{0x72, 0xB5, 0x4A, 0x86, 0,  0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0,
                     0,    1,    0,    0,    14, 0, 0, 0, 14, 0, 0, 0, 8, 0, 0, 0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), header);
  EXPECT_EQ(Bytes(file.begin() + 32, file.end()), glyphs);
}

// Debian's console fonts, as intro authors will use them.
Bytes console_font(const std::string& name) {
  std::ifstream in("/usr/share/consolefonts/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FontFile, DebianConsoleFonts) {
  const authoring::FontImport vga = read(console_font("Lat15-VGA16.psf.gz"));
  ASSERT_EQ(vga.height, 16u);
  // The VGA's 8x16 'A', the full block, the horizontal line and the space.
  EXPECT_EQ(glyph(vga, 'A'), (Bytes{0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6,
                                    0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(glyph(vga, 0xDB), Bytes(16, 0xFF));
  Bytes line(16, 0);
  line[7] = 0xFF;
  EXPECT_EQ(glyph(vga, 0xC4), line);
  EXPECT_EQ(glyph(vga, ' '), Bytes(16, 0));
  EXPECT_EQ(read(console_font("Lat15-VGA8.psf.gz")).height, 8u);
  try {
    read(console_font("Lat15-VGA28x16.psf.gz"));
    ADD_FAILURE() << "a 16-pixel-wide font was taken";
  } catch (const authoring::AuthoringError& e) {
    EXPECT_EQ(std::string(e.what()),
              "font.psf: glyphs 16 pixels wide; a custom font's glyphs are 8 pixels wide");
  }
}

}  // namespace
