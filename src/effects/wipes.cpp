// The picture wipes: the picture pixels copied onto the screen one unit per step (a row, a
// column, or a symmetric pair of them), each pixel to its own place and exactly once. At exit
// the picture holds colour 0, so the same wipe paints the screen over.

#include <array>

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
  bus.write_block_backward(screen_at(row * width),
                           image.picture_pixels().subspan(row * width, width));
}

// Columns pixel by pixel with a stride of 320, from row 0 to row 199: each pixel one pass of
// the column loop (the load and the pointer steps), then its single-byte write. A pair goes
// interleaved: for each row, the pixel of the first column, then that of the second.
template <std::size_t Columns>
void copy_columns(const image::IntroImage& image, hw::Bus& bus,
                  const std::array<std::size_t, Columns>& columns) {
  const auto pixels = image.picture_pixels();
  std::array<std::uint16_t, Columns * height> offsets{};
  std::array<std::uint8_t, Columns * height> values{};
  std::size_t k = 0;
  for (std::size_t row = 0; row < height; ++row) {
    for (const std::size_t column : columns) {
      const std::size_t offset = row * width + column;
      offsets[k] = static_cast<std::uint16_t>(offset);
      values[k] = pixels[offset];
      ++k;
    }
  }
  bus.write_scattered(platform::video_segment, offsets, values, hw::Work::byte_loop);
}

void copy_column(const image::IntroImage& image, hw::Bus& bus, std::size_t column) {
  copy_columns<1>(image, bus, {column});
}

void copy_column_pair(const image::IntroImage& image, hw::Bus& bus, std::size_t first,
                      std::size_t second) {
  copy_columns<2>(image, bus, {first, second});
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
