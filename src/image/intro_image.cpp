/*
 * Gives access to the intro image's bytes and fills a fresh image with its starting contents. The
 * span and field accessors return views into the image itself, so a write through one changes the
 * image at once. The accessors here that take a caller's offset or number check it and throw
 * std::out_of_range, because the address arithmetic beneath them checks nothing.
 * write_listed_values works through the same accessors and clears the whole image first, so a
 * picture, palette or song must be written after it.
 */
#include "image/intro_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace image {

// Joins each word from single bytes, low byte first, so neither the host's byte order nor the
// alignment of place_ matters. With offset_first, the bytes 34 12 00 A0 read as A000:1234.
hw::FarPtr FarPtrField::get() const {
  const auto word = [this](std::size_t i) {
    return static_cast<std::uint16_t>(place_[i] | (place_[i + 1] << 8));
  };
  return order_ == WordOrder::segment_first ? hw::FarPtr{word(0), word(2)}
                                            : hw::FarPtr{word(2), word(0)};
}

void FarPtrField::set(hw::FarPtr value) const {
  const auto put = [this](std::size_t i, std::uint16_t w) {
    place_[i] = static_cast<std::uint8_t>(w);
    place_[i + 1] = static_cast<std::uint8_t>(w >> 8);
  };
  if (order_ == WordOrder::segment_first) {
    put(0, value.segment);
    put(2, value.offset);
  } else {
    put(0, value.offset);
    put(2, value.segment);
  }
}

std::span<std::uint8_t> IntroImage::area_bytes(Area area, std::uint16_t offset,
                                               std::size_t length) const {
  const std::size_t start = area_base(area) + offset;
  // Testing start first keeps image_size - start from wrapping, and comparing length with that
  // remainder avoids an overflowing sum. Only the image's end is a limit: a range may run on into
  // the next area.
  if (start > image_size || length > image_size - start) {
    throw std::out_of_range("image bytes out of range");
  }
  return bytes_.subspan(start, length);
}

std::span<std::uint8_t, custom_font_size> IntroImage::custom_font(std::size_t k) const {
  if (k >= custom_font_count) throw std::out_of_range("custom font number out of range");
  // The cast loses nothing: font 4 starts at 10 + 4 * 4,096 = 0x400A.
  return fixed<custom_font_size>(
      Area::font_bank, static_cast<std::uint16_t>(custom_fonts_offset + k * custom_font_size));
}

// The last event, k = 2490, starts at 0x8C19 and ends just before ScrollerState at 0x8C1D; one
// more would lie over band_y.
NoteEvent IntroImage::note_event(std::size_t k) const {
  if (k >= max_note_events) throw std::out_of_range("note event number out of range");
  const auto offset = static_cast<std::uint16_t>(0x650D + song_header_size + note_event_size * k);
  return {Field<std::uint8_t>(place(Area::main, offset)),
          Field<std::uint8_t>(place(Area::main, static_cast<std::uint16_t>(offset + 1))),
          Field<std::uint16_t>(place(Area::main, static_cast<std::uint16_t>(offset + 2)))};
}

// Needs r <= 31 and x <= 7, since the unsigned subtractions would wrap beyond them.
std::uint8_t colour_pattern_value(std::size_t p, std::size_t r, std::size_t x) {
  const auto v = [&]() -> std::size_t {
    switch (p) {
      case 0:
        return 31 - r;
      case 1:
        return r;
      case 2:
        return x;
      case 3:
        return 7 - x;
      case 4:
        return r + x;
      case 5:
        return r + 7 - x;
      case 6:
        return 31 - r + x;
      case 7:
        return 38 - r - x;
      // Steps from the centre: 0 where rows 15 and 16 meet columns 3 and 4, rising to 15 + 3 = 18
      // in the corners. Any p above 7 ends here.
      default: {
        const std::size_t dr = r <= 15 ? 15 - r : r - 16;
        const std::size_t dx = x <= 3 ? 3 - x : x - 4;
        return dr + dx;
      }
    }
  }();
  return static_cast<std::uint8_t>(v);
}

namespace {

template <typename T, std::size_t N, std::size_t M>
void fill(FieldArray<T, N> fields, const std::array<T, M>& values) {
  // A table of the wrong length fails to compile instead of leaving entries unset.
  static_assert(N == M);
  for (std::size_t i = 0; i < N; ++i) fields[i] = values[i];
}

template <typename T, std::size_t N>
void fill_all(FieldArray<T, N> fields, T value) {
  for (std::size_t i = 0; i < N; ++i) fields[i] = value;
}

}  // namespace

void write_listed_values(const IntroImage& image) {
  std::memset(image.bytes().data(), 0, image.bytes().size());  // fast even unoptimised

  fill(image.semitone_ratios(),
       std::array<std::uint16_t, 12>{10000, 10594, 11224, 11892, 12599, 13348, 14142, 14983, 15874,
                                     16817, 17817, 18877});
  fill(image.octave_base_frequencies(),
       std::array<std::uint16_t, 9>{33, 65, 131, 262, 523, 1047, 2093, 4186, 8372});
  fill(image.articulation_tenths(),
       std::array<std::uint16_t, 11>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  fill(image.colour_pattern_offsets(),
       std::array<std::uint16_t, 9>{0x598C, 0x588C, 0x5B8C, 0x5A8C, 0x5C8C, 0x5D8C, 0x5E8C, 0x5F8C,
                                    0x608C});

  // Each pattern goes to the block its offset names.
  for (std::size_t p = 0; p < colour_pattern_count; ++p) {
    // Read back from the image, so the offsets must be filled in before this loop. The nine blocks
    // cover 0x588C to 0x618B without a gap, ending where font_access_sequence begins.
    const std::uint16_t offset = image.colour_pattern_offsets()[p];
    const auto block = image.area_bytes(Area::main, offset, colour_pattern_size);
    for (std::size_t r = 0; r < 32; ++r) {
      for (std::size_t x = 0; x < 8; ++x) block[8 * r + x] = colour_pattern_value(p, r, x);
    }
  }

  constexpr std::array<std::uint8_t, 10> font_access{0x02, 0x04, 0x04, 0x07, 0x05,
                                                     0x00, 0x06, 0x04, 0x04, 0x02};
  constexpr std::array<std::uint8_t, 10> text_access{0x02, 0x03, 0x04, 0x03, 0x05,
                                                     0x10, 0x06, 0x0E, 0x04, 0x00};
  std::ranges::copy(font_access, image.font_access_sequence().begin());
  std::ranges::copy(text_access, image.text_access_sequence().begin());

  image.start_transition() = 0;
  image.picture_transition() = 1;
  image.exit_transition() = 10;
  image.area_bytes(Area::main, 0x61A5, 1)[0] = 1;  // reserved byte

  fill_all(image.cycle_first(), std::uint8_t{21});
  fill_all(image.cycle_last(), std::uint8_t{21});
  fill_all(image.cycle_delay(), std::int8_t{21});
  fill_all(image.cycle_mode(), std::uint8_t{2});

  image.event_index() = 0xFFFF;

  image.band_y() = 80;
  image.y_min() = 0;
  image.y_max() = 165;
  image.window_left() = 0;
  image.window_right() = 319;
  image.bounce_mode() = 4;
  image.scroll_speed() = 4;
  image.scrolled_pixels() = 8;
  fill_all(image.protected_colours(), std::uint16_t{0x0115});
  image.script_pos() = 0xFFFF;
  // A string_view carries no terminating zero, so exactly five bytes are copied.
  constexpr std::string_view end_marker = "[END]";
  std::ranges::copy(end_marker, image.script_text().begin());

  fill(image.font_heights(), std::array<std::uint16_t, 8>{8, 14, 16, 16, 16, 16, 16, 16});
  fill(image.system_font_selectors(), std::array<std::uint16_t, 8>{3, 2, 6, 6, 6, 6, 6, 6});
  // Entries 1, 2 and 4 are (strip_width - speed) / 2 for speeds 2, 4 and 8. The start speed of 4
  // selects bytes 4 and 5, entry 2: (328 - 4) / 2 = 162.
  fill(image.row_move_words_table(), std::array<std::uint16_t, 5>{0, 163, 162, 0, 160});
  // These nine bytes are also bytes 1 to 9 of the FontBank head, and byte 0 is the high byte of
  // the last row_move_words_table entry, so writing that head changes both tables.
  fill(image.gradient_lengths(), std::array<std::uint8_t, 9>{32, 32, 8, 8, 38, 38, 38, 38, 18});
}

}  // namespace image
