#include "image/builtin_image.h"

#include "image/intro_image.h"

namespace image {

// The demo intro's bytes, written at build time by cmake/embed_bytes.cmake.
extern const std::uint8_t builtin_image_bytes[image_size];

std::vector<std::uint8_t> make_builtin_image() {
  return std::vector<std::uint8_t>(builtin_image_bytes, builtin_image_bytes + image_size);
}

}  // namespace image
