#pragma once
// The image a target works on, from the fuzzer's bytes: a base image chosen by the first byte
// (a fresh image, the built-in intro, the test card, or all zeros but the cycle ranges' modes,
// which are off), then patches laid over it,
// each three bytes of offset (taken modulo the image's size), a length byte and that many bytes.
// Patches reach every field of the 128,474 bytes while an input stays a few hundred bytes long,
// and a mutation of a patch changes only the bytes it names.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/builtin_image.h"
#include "image/intro_image.h"
#include "image/test_card_image.h"

namespace fuzz {

enum class Base : std::uint8_t { fresh, builtin, test_card, zeros };

inline constexpr std::size_t cycle_modes_at = 0x61D6;

inline std::vector<std::uint8_t> base_image(Base base) {
  switch (base) {
    case Base::builtin:
      return image::make_builtin_image();
    case Base::test_card:
      return image::make_test_card_image();
    case Base::fresh: {
      std::vector<std::uint8_t> bytes(image::image_size);
      image::write_listed_values(
          image::IntroImage(image::IntroImage::Bytes(bytes.data(), image::image_size), 0x1000));
      return bytes;
    }
    case Base::zeros:
      break;
  }
  // All zeros would rotate the whole palette sixteen times a frame (every range from 0 to 0,
  // up, due every retrace): fifty times the work of any other image, which would fill the
  // corpus. A patch of the modes brings that back.
  std::vector<std::uint8_t> bytes(image::image_size);
  std::fill_n(bytes.begin() + cycle_modes_at, image::cycle_range_count, std::uint8_t{2});
  return bytes;
}

// The bases are made once: the built-in image and the test card take a while to make.
inline const std::vector<std::uint8_t>& cached_base(Base base) {
  static const std::vector<std::uint8_t> bases[] = {
      base_image(Base::fresh), base_image(Base::builtin), base_image(Base::test_card),
      base_image(Base::zeros)};
  return bases[static_cast<std::size_t>(base)];
}

// Lays the patches of `patches` over `bytes`; a patch cut short by the input's end lays what
// it has.
inline void apply_patches(std::span<const std::uint8_t> patches, std::vector<std::uint8_t>& bytes) {
  std::size_t i = 0;
  while (i + 4 <= patches.size()) {
    const std::size_t offset =
        (std::size_t{patches[i]} << 16 | std::size_t{patches[i + 1]} << 8 | patches[i + 2]) %
        bytes.size();
    const std::size_t length = std::min<std::size_t>(patches[i + 3], patches.size() - i - 4);
    i += 4;
    for (std::size_t k = 0; k < length; ++k) bytes[(offset + k) % bytes.size()] = patches[i + k];
    i += length;
  }
}

// The image whose base `base_byte` picks (its low two bits), patched by `patches`.
inline std::vector<std::uint8_t> patched_image(std::uint8_t base_byte,
                                               std::span<const std::uint8_t> patches) {
  std::vector<std::uint8_t> bytes = cached_base(static_cast<Base>(base_byte & 3));
  apply_patches(patches, bytes);
  return bytes;
}

}  // namespace fuzz
