// The picture import on any PNG bytes, with any set of reserved entries and any dither: it ends
// with a picture or an AuthoringError. A picture has 320 x 200 pixels and 6-bit components,
// and a quantised one uses only the entries left free. Input: 32 bytes of the reserved set (bit
// i of byte i / 8 reserves entry i), a dither byte (n / 255), then the PNG file, whose chunks'
// CRCs are set right before it is read, so that a mutation reaches the decoder.

#include <bitset>
#include <cstdint>
#include <cstdlib>

#include <zlib.h>

#include <vector>

#include "authoring/authoring_error.h"
#include "authoring/picture_import.h"

namespace {

constexpr std::size_t head = 33;

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void fix_crcs(std::vector<std::uint8_t>& png) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(&png[at]);
    if (length > png.size() - at - 12) return;
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, &png[at + 4], static_cast<uInt>(length + 4)));
    for (int k = 0; k < 4; ++k) {
      png[at + 8 + length + static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    }
    at += 12 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < head) return 0;
  std::bitset<256> reserved;
  for (std::size_t i = 0; i < 256; ++i) reserved[i] = ((data[i / 8] >> (i % 8)) & 1) != 0;
  const double dither = data[32] / 255.0;
  std::vector<std::uint8_t> png(data + head, data + size);
  fix_crcs(png);
  try {
    const authoring::PictureImport picture =
        authoring::import_picture(png, "picture.png", reserved, dither);
    if (picture.pixels.size() != 320 * 200) std::abort();
    for (const std::uint8_t c : picture.palette) {
      if (c > 63) std::abort();
    }
    if (picture.quantised) {
      for (const std::uint8_t p : picture.pixels) {
        if (reserved[p]) std::abort();
      }
    }
  } catch (const authoring::AuthoringError&) {
  }
  return 0;
}
