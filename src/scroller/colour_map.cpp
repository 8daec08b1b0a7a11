// The colour map: every position of a character cell takes the gradient colour that a fixed
// pattern names for it.

#include "scroller/scroller.h"

namespace scroller {

void build_colour_map(const image::IntroImage& image, hw::Bus& bus, std::uint8_t p) {
  if (p >= image::colour_pattern_count) return;
  // A pattern is found through its 16-bit MainArea offset; its bytes wrap within the area's
  // 64 KiB as the period look-up does, and a value above 38 reaches on into PaletteScratch.
  const std::uint16_t offset = image.colour_pattern_offsets()[p];
  const auto main = image.area_bytes(image::Area::main, 0, 0x10000);
  const auto gradient = image.palette_scratch();
  const auto map = image.colour_map();
  for (std::size_t i = 0; i < map.size(); ++i) {
    map[i] = gradient[main[(offset + i) & 0xFFFF]];
  }
  bus.account(hw::Work::lookup_store, image::colour_map_size);
}

}  // namespace scroller
