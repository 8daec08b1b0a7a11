#pragma once
// The intro image: one block of 128,474 bytes holding an intro's picture, palette, fonts, song,
// script, settings and the player's whole working memory, in three areas whose 10-byte heads
// overlap the end of the area before. Every field is read and written in place through the
// accessors below, which name it as the layout does.

#include <cstddef>
#include <cstdint>
#include <span>

#include "hw/bus.h"
#include "image/image_field.h"

namespace image {

inline constexpr std::size_t image_size = 128'474;

enum class Area : std::uint8_t { main, font_bank, picture };

// Byte offset of each area's base (its head) in the image.
constexpr std::uint32_t area_base(Area area) {
  switch (area) {
    case Area::main:
      return 0x00000;
    case Area::font_bank:
      return 0x0A8D0;
    case Area::picture:
      return 0x0F8D0;
  }
  return 0;
}

// Sizes of the buffers, tables and groups, as the layout fixes them.
inline constexpr std::size_t head_size = 10;
inline constexpr std::size_t strip_rows = 34;
inline constexpr std::size_t strip_width = 328;
inline constexpr std::size_t scroll_strip_size = strip_rows * strip_width;  // 11,152
inline constexpr std::size_t glyph_column_size = strip_rows * 8;            // 272
inline constexpr std::size_t composite_buffer_size = 11'152;
inline constexpr std::size_t colour_pattern_size = 256;
inline constexpr std::size_t colour_pattern_count = 9;
inline constexpr std::size_t register_sequence_size = 10;
inline constexpr std::size_t cycle_range_count = 16;
inline constexpr std::size_t palette_size = 768;
inline constexpr std::size_t colour_gradient_size = 39;
inline constexpr std::size_t song_size = 10'000;
inline constexpr std::size_t song_header_size = 36;
inline constexpr std::size_t note_event_size = 4;
inline constexpr std::size_t colour_map_size = 256;
inline constexpr std::size_t protected_colour_count = 8;
inline constexpr std::size_t script_text_size = 7'000;
inline constexpr std::size_t parameter_buffer_size = 5;
inline constexpr std::size_t font_number_count = 8;
inline constexpr std::size_t custom_font_size = 4'096;
inline constexpr std::size_t custom_font_count = 5;
inline constexpr std::uint16_t custom_fonts_offset = 0x000A;  // FontBank offset of custom font 0
inline constexpr std::size_t screen_width = 320;
inline constexpr std::size_t screen_height = 200;
inline constexpr std::size_t picture_pixels_size = screen_width * screen_height;  // 64,000

// A far pointer stored in two words of the image.
class FarPtrField {
 public:
  constexpr FarPtrField(std::uint8_t* place, WordOrder order) : place_(place), order_(order) {}

  hw::FarPtr get() const;
  void set(hw::FarPtr value) const;
  operator hw::FarPtr() const { return get(); }  // NOLINT: a field reads as its value
  const FarPtrField& operator=(hw::FarPtr value) const {
    set(value);
    return *this;
  }

 private:
  std::uint8_t* place_;
  WordOrder order_;
};

// One CycleRange: entry r of the five parallel cycling arrays.
struct CycleRange {
  Field<std::uint8_t> first;
  Field<std::uint8_t> last;
  Field<std::int8_t> delay;
  Field<std::uint8_t> mode;
  Field<std::int8_t> counter;
};

// One NoteEvent of the Song: octave, then pitch (bits 7-4) and articulation (bits 3-0) in one
// byte, then the duration in 48ths of a tick.
struct NoteEvent {
  Field<std::uint8_t> octave;
  Field<std::uint8_t> pitch_articulation;
  Field<std::uint16_t> duration;

  std::uint8_t pitch() const { return static_cast<std::uint8_t>(pitch_articulation.get() >> 4); }
  std::uint8_t articulation() const {
    return static_cast<std::uint8_t>(pitch_articulation.get() & 0x0F);
  }
};
inline constexpr std::size_t max_note_events = (song_size - song_header_size) / note_event_size;

class IntroImage {
 public:
  using Bytes = std::span<std::uint8_t, image_size>;

  // A view of an image that lies at `segment`:0000 of a machine's memory, each area at its
  // paragraph base (segment + base / 16), so that the image's far pointers are real ones.
  IntroImage(Bytes bytes, std::uint16_t segment) : bytes_(bytes), segment_(segment) {}

  Bytes bytes() const { return bytes_; }
  std::uint16_t segment() const { return segment_; }

  // The real-mode address of byte `offset` of an area.
  hw::FarPtr far(Area area, std::uint16_t offset) const {
    return {static_cast<std::uint16_t>(segment_ + area_base(area) / 16), offset};
  }
  // The bytes of an area from `offset` on, `length` long (checked against the image's end).
  std::span<std::uint8_t> area_bytes(Area area, std::uint16_t offset, std::size_t length) const;

  std::span<std::uint8_t, head_size> head(Area area) const { return fixed<head_size>(area, 0); }

  // --- MainArea: buffers
  std::span<std::uint8_t, scroll_strip_size> scroll_strip() const {
    return fixed<scroll_strip_size>(Area::main, 0x000A);
  }
  std::span<std::uint8_t, glyph_column_size> glyph_column() const {
    return fixed<glyph_column_size>(Area::main, 0x2B9A);
  }
  std::span<std::uint8_t, composite_buffer_size> composite_buffer() const {
    return fixed<composite_buffer_size>(Area::main, 0x2CAA);
  }

  // --- MainArea: music tables
  FieldArray<std::uint16_t, 12> semitone_ratios() const { return array<std::uint16_t, 12>(0x583A); }
  FieldArray<std::uint16_t, 9> octave_base_frequencies() const {
    return array<std::uint16_t, 9>(0x5852);
  }
  FieldArray<std::uint16_t, 11> articulation_tenths() const {
    return array<std::uint16_t, 11>(0x5864);
  }

  // --- MainArea: colour patterns and register sequences
  FieldArray<std::uint16_t, colour_pattern_count> colour_pattern_offsets() const {
    return array<std::uint16_t, colour_pattern_count>(0x587A);
  }
  // The nine 256-byte pattern blocks in storage order (not pattern order).
  std::span<std::uint8_t, colour_pattern_size * colour_pattern_count> colour_pattern_blocks()
      const {
    return fixed<colour_pattern_size * colour_pattern_count>(Area::main, 0x588C);
  }
  std::span<std::uint8_t, register_sequence_size> font_access_sequence() const {
    return fixed<register_sequence_size>(Area::main, 0x618C);
  }
  std::span<std::uint8_t, register_sequence_size> text_access_sequence() const {
    return fixed<register_sequence_size>(Area::main, 0x6196);
  }

  // --- MainArea: transitions
  Field<std::uint8_t> start_transition() const { return field<std::uint8_t>(0x61A2); }
  Field<std::uint8_t> picture_transition() const { return field<std::uint8_t>(0x61A3); }
  Field<std::uint8_t> exit_transition() const { return field<std::uint8_t>(0x61A4); }

  // --- MainArea: the sixteen CycleRanges, five parallel arrays
  FieldArray<std::uint8_t, cycle_range_count> cycle_first() const {
    return array<std::uint8_t, cycle_range_count>(0x61A6);
  }
  FieldArray<std::uint8_t, cycle_range_count> cycle_last() const {
    return array<std::uint8_t, cycle_range_count>(0x61B6);
  }
  FieldArray<std::int8_t, cycle_range_count> cycle_delay() const {
    return array<std::int8_t, cycle_range_count>(0x61C6);
  }
  FieldArray<std::uint8_t, cycle_range_count> cycle_mode() const {
    return array<std::uint8_t, cycle_range_count>(0x61D6);
  }
  FieldArray<std::int8_t, cycle_range_count> cycle_counter() const {
    return array<std::int8_t, cycle_range_count>(0x61E6);
  }
  CycleRange cycle_range(std::size_t r) const {
    return {cycle_first()[r], cycle_last()[r], cycle_delay()[r], cycle_mode()[r],
            cycle_counter()[r]};
  }
  std::span<std::uint8_t, 3> rgb_temp() const { return fixed<3>(Area::main, 0x61F6); }
  std::span<std::uint8_t, palette_size> palette_scratch() const {
    return fixed<palette_size>(Area::main, 0x61F9);
  }
  // The first 39 bytes of PaletteScratch.
  std::span<std::uint8_t, colour_gradient_size> colour_gradient() const {
    return fixed<colour_gradient_size>(Area::main, 0x61F9);
  }

  FarPtrField saved_tick_vector() const {
    return {place(Area::main, 0x64F9), WordOrder::segment_first};
  }

  // --- MainArea: MusicState (0x64FD..0x650C) and the Song
  std::span<std::uint8_t, 16> music_state() const { return fixed<16>(Area::main, 0x64FD); }
  Field<std::uint8_t> music_switch() const { return field<std::uint8_t>(0x64FD); }
  Field<std::uint8_t> note_semitone() const { return field<std::uint8_t>(0x64FE); }
  Field<std::uint8_t> note_articulation() const { return field<std::uint8_t>(0x64FF); }
  Field<std::uint8_t> note_octave() const { return field<std::uint8_t>(0x6500); }
  Field<std::uint16_t> note_length() const { return field<std::uint16_t>(0x6501); }
  Field<std::uint16_t> tone_off_tick() const { return field<std::uint16_t>(0x6503); }
  Field<std::uint16_t> note_end_tick() const { return field<std::uint16_t>(0x6505); }
  Field<std::uint16_t> note_counter() const { return field<std::uint16_t>(0x6507); }
  Field<std::uint16_t> event_index() const { return field<std::uint16_t>(0x6509); }
  Field<std::uint16_t> event_count() const { return field<std::uint16_t>(0x650B); }
  std::span<std::uint8_t, song_size> song() const { return fixed<song_size>(Area::main, 0x650D); }
  std::span<std::uint8_t, song_header_size> song_header() const {
    return fixed<song_header_size>(Area::main, 0x650D);
  }
  // The SongHeader's own event_count (Song offset 20).
  Field<std::uint16_t> song_event_count() const { return field<std::uint16_t>(0x6521); }
  // NoteEvent k (0..2490), at Song offset 36 + 4 k.
  NoteEvent note_event(std::size_t k) const;

  // --- MainArea: ScrollerState (0x8C1D..0x8D49)
  std::span<std::uint8_t, 0x8D4A - 0x8C1D> scroller_state() const {
    return fixed<0x8D4A - 0x8C1D>(Area::main, 0x8C1D);
  }
  Field<std::uint16_t> band_y() const { return field<std::uint16_t>(0x8C1D); }
  Field<std::uint16_t> y_min() const { return field<std::uint16_t>(0x8C1F); }
  Field<std::uint16_t> y_max() const { return field<std::uint16_t>(0x8C21); }
  Field<std::uint16_t> window_left() const { return field<std::uint16_t>(0x8C23); }
  Field<std::uint16_t> window_right() const { return field<std::uint16_t>(0x8C25); }
  Field<std::uint8_t> bounce_mode() const { return field<std::uint8_t>(0x8C27); }
  std::span<std::uint8_t, colour_map_size> colour_map() const {
    return fixed<colour_map_size>(Area::main, 0x8C28);
  }
  Field<std::uint16_t> scroll_speed() const { return field<std::uint16_t>(0x8D28); }
  Field<std::uint16_t> row_move_words() const { return field<std::uint16_t>(0x8D2A); }
  Field<std::int16_t> scrolled_pixels() const { return field<std::int16_t>(0x8D2C); }
  Field<std::uint16_t> top_margin() const { return field<std::uint16_t>(0x8D2E); }
  Field<std::uint8_t> font_number() const { return field<std::uint8_t>(0x8D30); }
  FarPtrField font_pointer() const { return {place(Area::main, 0x8D31), WordOrder::offset_first}; }
  Field<std::uint8_t> double_height() const { return field<std::uint8_t>(0x8D35); }
  Field<std::uint16_t> glyph_height() const { return field<std::uint16_t>(0x8D36); }
  FieldArray<std::uint16_t, protected_colour_count> protected_colours() const {
    return array<std::uint16_t, protected_colour_count>(0x8D38);
  }
  Field<std::uint16_t> script_pos() const { return field<std::uint16_t>(0x8D48); }

  // --- MainArea: script and font settings
  std::span<std::uint8_t, script_text_size> script_text() const {
    return fixed<script_text_size>(Area::main, 0x8D4A);
  }
  std::span<std::uint8_t, parameter_buffer_size> parameter_buffer() const {
    return fixed<parameter_buffer_size>(Area::main, 0xA8A2);
  }
  FieldArray<std::uint16_t, font_number_count> font_heights() const {
    return array<std::uint16_t, font_number_count>(0xA8A7);
  }
  FieldArray<std::uint16_t, font_number_count> system_font_selectors() const {
    return array<std::uint16_t, font_number_count>(0xA8B7);
  }
  // The RowMoveWords table, looked up at byte offset scroll_speed.
  FieldArray<std::uint16_t, 5> row_move_words_table() const {
    return array<std::uint16_t, 5>(0xA8C7);
  }
  // The same ten bytes, for that look-up: an odd offset reads across two entries.
  std::span<std::uint8_t, 10> row_move_words_bytes() const { return fixed<10>(Area::main, 0xA8C7); }
  FieldArray<std::uint8_t, colour_pattern_count> gradient_lengths() const {
    return array<std::uint8_t, colour_pattern_count>(0xA8D1);
  }

  // --- FontBank
  // Custom font k (0..4), the font of font number k + 3.
  std::span<std::uint8_t, custom_font_size> custom_font(std::size_t k) const;

  // --- PictureArea
  std::span<std::uint8_t, palette_size> picture_palette() const {
    return fixed<palette_size>(Area::picture, 0x000A);
  }
  std::span<std::uint8_t, picture_pixels_size> picture_pixels() const {
    return fixed<picture_pixels_size>(Area::picture, 0x030A);
  }

 private:
  std::uint8_t* place(Area area, std::uint16_t offset) const {
    return bytes_.data() + area_base(area) + offset;
  }
  template <std::size_t N>
  std::span<std::uint8_t, N> fixed(Area area, std::uint16_t offset) const {
    return std::span<std::uint8_t, N>(place(area, offset), N);
  }
  template <typename T>
  Field<T> field(std::uint16_t offset) const {
    return Field<T>(place(Area::main, offset));
  }
  template <typename T, std::size_t N>
  FieldArray<T, N> array(std::uint16_t offset) const {
    return FieldArray<T, N>(place(Area::main, offset));
  }

  Bytes bytes_;
  std::uint16_t segment_;
};

// Writes every table, setting and start value that a fresh intro image holds, the nine
// ColourPattern blocks computed from their formulas, over the whole image; the picture, its
// palette, the song, the script beyond "[END]" and the custom fonts are left to the caller
// (they are set to zero here).
void write_listed_values(const IntroImage& image);

// Value of ColourPattern p (0..8) at glyph-area row r (0..31) and column x (0..7).
std::uint8_t colour_pattern_value(std::size_t p, std::size_t r, std::size_t x);

}  // namespace image
