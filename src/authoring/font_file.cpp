#include "authoring/font_file.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "authoring/authoring_error.h"

namespace authoring {
namespace {

constexpr std::size_t largest_font_file = 4 << 20;  // a console font is far smaller

bool is_gzip(std::span<const std::uint8_t> b) {
  return b.size() >= 2 && b[0] == 0x1F && b[1] == 0x8B;
}
bool is_psf1(std::span<const std::uint8_t> b) {
  return b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04;
}
bool is_psf2(std::span<const std::uint8_t> b) {
  return b.size() >= 32 && b[0] == 0x72 && b[1] == 0xB5 && b[2] == 0x4A && b[3] == 0x86;
}

Bytes gunzip(std::span<const std::uint8_t> bytes, const std::string& file) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    throw AuthoringError({file, 0, 0, {}}, "zlib cannot start");
  }
  Bytes out;
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status == Z_OK) {
    if (out.size() >= largest_font_file) break;
    const std::size_t at = out.size();
    out.resize(at + 65536);
    stream.next_out = out.data() + at;
    stream.avail_out = 65536;
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(at + 65536 - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    throw AuthoringError({file, 0, 0, {}}, out.size() >= largest_font_file
                                               ? "the gzip data unpacks to more than a font's size"
                                               : "broken gzip data");
  }
  return out;
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

// Which glyph shows a character, from a PSF Unicode table (sequences left out). A glyph's first
// entry is what it was drawn for; fonts list further characters as rough stand-ins (an arrow for
// a triangle, single lines for double ones), so those count only where no glyph is drawn for
// the character itself.
struct UnicodeTable {
  std::map<char32_t, std::size_t> drawn_for;
  std::map<char32_t, std::size_t> stands_in_for;

  void add(char32_t character, std::size_t glyph, bool first) {
    (first ? drawn_for : stands_in_for).emplace(character, glyph);
  }
  std::optional<std::size_t> glyph(char32_t character) const {
    if (const auto it = drawn_for.find(character); it != drawn_for.end()) return it->second;
    if (const auto it = stands_in_for.find(character); it != stands_in_for.end()) return it->second;
    return std::nullopt;
  }
};

struct ParsedPsf {
  std::size_t height = 0;
  std::size_t glyph_count = 0;
  std::span<const std::uint8_t> glyphs;
  std::optional<UnicodeTable> table;
};

ParsedPsf parse_psf1(std::span<const std::uint8_t> b, const std::string& file) {
  ParsedPsf psf;
  const std::uint8_t mode = b[2];
  psf.height = b[3];
  psf.glyph_count = (mode & 0x01) != 0 ? 512 : 256;
  const std::size_t size = psf.glyph_count * psf.height;
  if (b.size() < 4 + size) {
    throw AuthoringError({file, 0, 0, {}}, "the PSF1 font ends inside its glyphs");
  }
  psf.glyphs = b.subspan(4, size);
  if ((mode & 0x06) != 0) {
    UnicodeTable table;
    std::size_t at = 4 + size;
    for (std::size_t glyph = 0; glyph < psf.glyph_count && at + 1 < b.size(); ++glyph) {
      bool in_sequence = false;
      bool first = true;
      while (at + 1 < b.size()) {
        const auto value = static_cast<char32_t>(b[at] | (b[at + 1] << 8));
        at += 2;
        if (value == 0xFFFF) break;
        if (value == 0xFFFE) in_sequence = true;
        if (in_sequence) continue;
        table.add(value, glyph, first);
        first = false;
      }
    }
    psf.table = std::move(table);
  }
  return psf;
}

ParsedPsf parse_psf2(std::span<const std::uint8_t> b, const std::string& file) {
  ParsedPsf psf;
  const std::uint32_t header_size = le32(b, 8);
  const std::uint32_t flags = le32(b, 12);
  const std::uint32_t count = le32(b, 16);
  const std::uint32_t bytes_per_glyph = le32(b, 20);
  const std::uint32_t height = le32(b, 24);
  const std::uint32_t width = le32(b, 28);
  const Place place{file, 0, 0, {}};
  if (width == 0 || width > 8) {
    throw AuthoringError(place, fmt::format("glyphs {} pixels wide; a custom font's glyphs are "
                                            "8 pixels wide",
                                            width));
  }
  if (height == 0 || bytes_per_glyph != height) {
    throw AuthoringError(place, fmt::format("a PSF2 header with {} rows of {} bytes a glyph "
                                            "does not make sense",
                                            height, bytes_per_glyph));
  }
  if (header_size < 32 || header_size > b.size() || count == 0 ||
      std::uint64_t{count} * bytes_per_glyph > b.size() - header_size) {
    throw AuthoringError(place, "the PSF2 font ends inside its glyphs");
  }
  psf.height = height;
  psf.glyph_count = count;
  psf.glyphs = b.subspan(header_size, std::size_t{count} * bytes_per_glyph);
  if ((flags & 0x01) != 0) {
    UnicodeTable table;
    std::size_t at = header_size + psf.glyphs.size();
    for (std::size_t glyph = 0; glyph < count && at < b.size(); ++glyph) {
      bool in_sequence = false;
      bool first = true;
      while (at < b.size() && b[at] != 0xFF) {
        if (b[at] == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        const std::string_view rest(reinterpret_cast<const char*>(b.data() + at), b.size() - at);
        Utf8Reader reader(rest);
        const std::optional<Utf8Char> c = reader.next();
        at += c ? c->length : 1;
        if (c && c->valid && !in_sequence) {
          table.add(c->character, glyph, first);
          first = false;
        }
      }
      ++at;  // the 0xFF that ends the glyph's entry
    }
    psf.table = std::move(table);
  }
  return psf;
}

}  // namespace

std::optional<FontFormat> font_format_named(std::string_view name) {
  if (name == "psf") return FontFormat::psf;
  if (name == "raw") return FontFormat::raw;
  return std::nullopt;
}

std::optional<GlyphOrder> glyph_order_named(std::string_view name) {
  if (name == "unicode") return GlyphOrder::unicode;
  if (name == "file") return GlyphOrder::file;
  return std::nullopt;
}

FontImport read_font(std::span<const std::uint8_t> file_bytes, const std::string& file,
                     FontFormat format, std::optional<std::size_t> raw_height, GlyphOrder order,
                     const CodePage437& code_page) {
  const Place place{file, 0, 0, {}};
  Bytes unpacked;
  std::span<const std::uint8_t> b = file_bytes;
  if (is_gzip(b)) {
    unpacked = gunzip(b, file);
    b = unpacked;
  }
  if (format == FontFormat::automatic) {
    format = is_psf1(b) || is_psf2(b) ? FontFormat::psf : FontFormat::raw;
    if (format == FontFormat::raw && !raw_height) {
      throw AuthoringError(place, "not a PSF font; a raw bitmap font needs its height");
    }
  }
  FontImport font;
  if (format == FontFormat::raw) {
    if (!raw_height || *raw_height == 0 || *raw_height > tallest_custom_glyph) {
      throw AuthoringError(
          place, fmt::format("a raw font needs a height of 1 to {} rows", tallest_custom_glyph));
    }
    font.height = *raw_height;
    if (b.empty() || b.size() % font.height != 0 || b.size() > font_glyphs * font.height) {
      throw AuthoringError(place, fmt::format("{} bytes is not a whole number of glyphs of {} "
                                              "rows, 256 at most",
                                              b.size(), font.height));
    }
    font.glyphs.assign(font_glyphs * font.height, 0);
    std::copy(b.begin(), b.end(), font.glyphs.begin());
    return font;
  }
  if (!is_psf1(b) && !is_psf2(b)) throw AuthoringError(place, "not a PSF font");
  const ParsedPsf psf = is_psf1(b) ? parse_psf1(b, file) : parse_psf2(b, file);
  if (psf.height == 0 || psf.height > tallest_custom_glyph) {
    throw AuthoringError(place, fmt::format("glyphs {} rows high; a custom font holds 256 "
                                            "glyphs of at most {} rows",
                                            psf.height, tallest_custom_glyph));
  }
  font.height = psf.height;
  font.glyphs.assign(font_glyphs * font.height, 0);
  const auto copy_glyph = [&](std::size_t from, std::size_t to) {
    std::copy_n(psf.glyphs.begin() + static_cast<std::ptrdiff_t>(from * font.height), font.height,
                font.glyphs.begin() + static_cast<std::ptrdiff_t>(to * font.height));
  };
  if (order == GlyphOrder::file || !psf.table) {
    for (std::size_t c = 0; c < font_glyphs && c < psf.glyph_count; ++c) copy_glyph(c, c);
    return font;
  }
  for (std::size_t c = 0; c < font_glyphs; ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 0) continue;  // code 0 is blank on the PC
    const char32_t symbol = CodePage437::control_symbol(byte);
    const char32_t wanted = symbol != 0 ? symbol : code_page.character(byte);
    if (const std::optional<std::size_t> glyph = psf.table->glyph(wanted)) {
      copy_glyph(*glyph, c);
    } else if (byte != 0xFF) {  // FFh, the no-break space, is blank anyway
      ++font.missing_glyphs;
    }
  }
  return font;
}

Bytes write_psf2(std::span<const std::uint8_t> glyphs, std::size_t height) {
  if (glyphs.size() < font_glyphs * height) throw std::invalid_argument("too few glyph bytes");
  Bytes out;
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(0x864AB572);  // the PSF2 magic, 72 B5 4A 86
  put32(0);           // version
  put32(32);          // header size
  put32(0);           // flags: no Unicode table
  put32(static_cast<std::uint32_t>(font_glyphs));
  put32(static_cast<std::uint32_t>(height));  // bytes a glyph
  put32(static_cast<std::uint32_t>(height));
  put32(8);  // width
  out.insert(out.end(), glyphs.begin(),
             glyphs.begin() + static_cast<std::ptrdiff_t>(font_glyphs * height));
  return out;
}

}  // namespace authoring
