#include "authoring/code_page_437.h"

#include <fmt/format.h>
#include <iconv.h>

#include <stdexcept>

namespace authoring {
namespace {

// The glyphs of the PC's character generator for 00h..1Fh (00h is blank).
constexpr std::array<char32_t, 32> control_symbols{
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t house_symbol = 0x2302;  // 7Fh

}  // namespace

CodePage437::CodePage437() {
  iconv_t converter = iconv_open("UTF-32LE", "IBM437");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("iconv has no IBM437 converter (glibc's gconv modules missing?)");
  }
  std::array<char, 256> in{};
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>(i);
  std::array<char, 256 * 4> out{};
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1) || in_left != 0 || out_left != 0) {
    throw std::runtime_error("iconv's IBM437 converter does not map all 256 bytes");
  }
  for (std::size_t i = 0; i < 256; ++i) {
    const auto b = [&](std::size_t k) {
      return static_cast<char32_t>(static_cast<unsigned char>(out[4 * i + k]));
    };
    characters_[i] = b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
    bytes_.emplace(characters_[i], static_cast<std::uint8_t>(i));
  }
  for (std::size_t i = 1; i < 256; ++i) {
    const char32_t symbol = control_symbol(static_cast<std::uint8_t>(i));
    if (symbol != 0) bytes_.emplace(symbol, static_cast<std::uint8_t>(i));
  }
}

char32_t CodePage437::control_symbol(std::uint8_t byte) {
  if (byte < control_symbols.size()) return control_symbols[byte];
  return byte == 0x7F ? house_symbol : 0;
}

std::optional<std::uint8_t> CodePage437::byte(char32_t character) const {
  if (character < 0x80 && characters_[character] == character) {
    return static_cast<std::uint8_t>(character);  // ASCII, as iconv maps it
  }
  const auto it = bytes_.find(character);
  if (it == bytes_.end()) return std::nullopt;
  return it->second;
}

std::optional<Utf8Char> Utf8Reader::next() {
  if (at_ >= text_.size()) return std::nullopt;
  Utf8Char c;
  c.line = line_;
  c.column = column_;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text_[at_ + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 1;
  char32_t value = lead;
  char32_t least = 0;
  if (lead >= 0xF5 || lead == 0xC0 || lead == 0xC1 || (lead >= 0x80 && lead < 0xC0)) {
    c.valid = false;
  } else if (lead >= 0xF0) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else if (lead >= 0xE0) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xC2) {
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  }
  if (c.valid && length > 1) {
    if (at_ + length > text_.size()) {
      c.valid = false;
      length = 1;
    } else {
      for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
          c.valid = false;
          length = 1;
          break;
        }
        value = (value << 6) | (byte(k) & 0x3F);
      }
      if (c.valid && (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) {
        c.valid = false;
      }
    }
  }
  c.character = c.valid ? value : lead;
  c.length = length;
  at_ += length;
  if (c.valid && c.character == U'\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  const auto put = [&](char32_t v) { out.push_back(static_cast<char>(v)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::string code_point_name(char32_t character) {
  return fmt::format("U+{:04X}", static_cast<std::uint32_t>(character));
}

}  // namespace authoring
