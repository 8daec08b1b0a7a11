#pragma once
// The picture of an image from a PNG: an indexed PNG keeps its palette and its indices; any
// other is quantised to the palette entries the author has not reserved, with libimagequant,
// its darkest colour in entry 0 unless that is reserved. 8-bit colour components become the
// DAC's 6 bits, rounded to the nearest.

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/png.h"

namespace authoring {

struct PictureImport {
  std::array<std::uint8_t, 768> palette{};  // 256 x (red, green, blue), 0..63
  std::vector<std::uint8_t> pixels;         // 320 x 200
  bool quantised = false;
};

// Throws AuthoringError naming the file when it is not a PNG or is not 320 x 200, and
// SettingError when `reserved` leaves no entry free for the quantiser. `dither` (0..1) applies
// to quantised pictures only.
PictureImport import_picture(std::span<const std::uint8_t> png, const std::string& file,
                             const std::bitset<256>& reserved, double dither);

// 0..255 to 0..63, rounded to the nearest.
std::uint8_t to_six_bits(std::uint8_t component);
// 0..63 to 0..255 as the DAC's output is shown: (v << 2) | (v >> 4). Only the low 6 bits count.
std::uint8_t to_eight_bits(std::uint8_t component);

}  // namespace authoring
