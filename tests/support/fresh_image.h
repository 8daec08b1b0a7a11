#pragma once
// An intro image whose every field holds its listed start value: the plainest image the player
// runs, for tests that set the few fields they are about.

#include <cstdint>
#include <vector>

#include "image/intro_image.h"

namespace test_support {

inline std::vector<std::uint8_t> fresh_image() {
  std::vector<std::uint8_t> bytes(image::image_size);
  image::write_listed_values(
      image::IntroImage(image::IntroImage::Bytes(bytes.data(), image::image_size), 0));
  return bytes;
}

}  // namespace test_support
