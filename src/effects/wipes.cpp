// The picture wipes: the picture pixels copied onto the screen one unit per step (a row, a
// column, or a symmetric pair of them), each pixel to its own place and exactly once. At exit
// the picture holds colour 0, so the same wipe paints the screen over.

#include "effects/transitions.h"
#include "platform/vga_display.h"
#include "platform/vga_hardware.h"

namespace effects {
namespace {

constexpr std::size_t width = image::screen_width;
constexpr std::size_t height = image::screen_height;

hw::FarPtr screen_at(std::size_t offset) {
  return {platform::video_segment, static_cast<std::uint16_t>(offset)};
}

// A row as one 320-byte block move, left to right.
void copy_row(const image::IntroImage& image, hw::Bus& bus, std::size_t row) {
  bus.write_block(screen_at(row * width), image.picture_pixels().subspan(row * width, width));
}

// A row from its right end to its left: the same block move run backwards (the direction flag
// set), so each byte costs what a block move's byte costs.
void copy_row_backwards(const image::IntroImage& image, hw::Bus& bus, std::size_t row) {
  const auto pixels = image.picture_pixels();
  for (std::size_t x = width; x-- > 0;) {
    bus.write8(screen_at(row * width + x), pixels[row * width + x]);
  }
}

// One pixel of a column loop: the load and the pointer steps, then the single-byte write.
void copy_pixel(const image::IntroImage& image, hw::Bus& bus, std::size_t offset) {
  bus.account(hw::Work::byte_loop, 1);
  bus.write8(screen_at(offset), image.picture_pixels()[offset]);
}

// A column from row 0 to row 199, one byte at a time with a stride of 320.
void copy_column(const image::IntroImage& image, hw::Bus& bus, std::size_t column) {
  for (std::size_t row = 0; row < height; ++row) copy_pixel(image, bus, row * width + column);
}

// Two columns interleaved: for each row, the pixel of the first, then that of the second.
void copy_column_pair(const image::IntroImage& image, hw::Bus& bus, std::size_t first,
                      std::size_t second) {
  for (std::size_t row = 0; row < height; ++row) {
    copy_pixel(image, bus, row * width + first);
    copy_pixel(image, bus, row * width + second);
  }
}

// The loop that wipes 1 to 8 share: each step's copy, then cycle_step (which begins with a
// retrace wait) and a retrace wait, also after the last copy.
template <typename CopyStep>
void wipe(const image::IntroImage& image, hw::Bus& bus, std::size_t steps, CopyStep copy_step) {
  for (std::size_t k = 0; k < steps; ++k) {
    copy_step(k);
    cycle_step(image, bus);
    platform::wait_retrace(bus);
  }
}

}  // namespace

void wipe_instant(const image::IntroImage& image, hw::Bus& bus) {
  platform::screen_off(bus);
  bus.write_block(screen_at(0), image.picture_pixels());
  platform::screen_on(bus);
}

void wipe_rows_up(const image::IntroImage& image, hw::Bus& bus) {
  wipe(image, bus, height, [&](std::size_t k) { copy_row_backwards(image, bus, height - 1 - k); });
}

void wipe_rows_down(const image::IntroImage& image, hw::Bus& bus) {
  wipe(image, bus, height, [&](std::size_t k) { copy_row(image, bus, k); });
}

void wipe_columns_left(const image::IntroImage& image, hw::Bus& bus) {
  wipe(image, bus, width, [&](std::size_t k) { copy_column(image, bus, width - 1 - k); });
}

void wipe_columns_right(const image::IntroImage& image, hw::Bus& bus) {
  wipe(image, bus, width, [&](std::size_t k) { copy_column(image, bus, k); });
}

void wipe_rows_inward(const image::IntroImage& image, hw::Bus& bus) {
  wipe(image, bus, height / 2, [&](std::size_t k) {
    copy_row(image, bus, k);
    copy_row(image, bus, height - 1 - k);
  });
}

void wipe_rows_outward(const image::IntroImage& image, hw::Bus& bus) {
  wipe(image, bus, height / 2, [&](std::size_t k) {
    copy_row(image, bus, height / 2 - 1 - k);
    copy_row(image, bus, height / 2 + k);
  });
}

void wipe_columns_inward(const image::IntroImage& image, hw::Bus& bus) {
  wipe(image, bus, width / 2,
       [&](std::size_t k) { copy_column_pair(image, bus, k, width - 1 - k); });
}

void wipe_columns_outward(const image::IntroImage& image, hw::Bus& bus) {
  wipe(image, bus, width / 2,
       [&](std::size_t k) { copy_column_pair(image, bus, width / 2 - 1 - k, width / 2 + k); });
}

}  // namespace effects
