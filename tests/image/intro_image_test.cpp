// The image layout and its listed values, against the layout's own table: every field and table
// by area, offset and size, with the value a fresh image holds.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/intro_image.h"
#include "image/test_card_image.h"

namespace {

using image::Area;
using image::IntroImage;
using Bytes = std::vector<std::uint8_t>;

struct Image {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(image::image_size);
  IntroImage view{IntroImage::Bytes(bytes.data(), image::image_size), 0x1000};
  Image() { image::write_listed_values(view); }
};

// Where each area begins in the image (its head).
std::size_t base(Area area) {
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

Bytes all(std::size_t n, std::uint8_t v) {
  return Bytes(n, v);
}
Bytes words(std::initializer_list<std::uint16_t> values) {
  Bytes out;
  for (const std::uint16_t v : values) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}
Bytes text(const std::string& s, std::size_t n) {
  Bytes out(s.begin(), s.end());
  out.resize(n, 0);
  return out;
}

struct Place {
  const char* name;
  Area area;
  std::uint16_t offset;
  std::size_t size;
  std::optional<Bytes> listed;  // none: not read, or checked on its own below
};

// MainArea from 0x000A to its end, in address order, without gaps.
const std::vector<Place> main_area = {
    {"ScrollStrip", Area::main, 0x000A, 11'152, all(11'152, 0)},
    {"GlyphColumn", Area::main, 0x2B9A, 272, all(272, 0)},
    // Its last 224 bytes, from 0x575A on, are also listed as bytes nobody reads: the band and
    // the text font block use only the first 10,880 and 8,192.
    {"CompositeBuffer", Area::main, 0x2CAA, 11'152, all(11'152, 0)},
    {"SemitoneRatios", Area::main, 0x583A, 24,
     words({10000, 10594, 11224, 11892, 12599, 13348, 14142, 14983, 15874, 16817, 17817, 18877})},
    {"OctaveBaseFrequencies", Area::main, 0x5852, 18,
     words({33, 65, 131, 262, 523, 1047, 2093, 4186, 8372})},
    {"ArticulationTenths", Area::main, 0x5864, 22, words({10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0})},
    {"ColourPatternOffsets", Area::main, 0x587A, 18,
     words({0x598C, 0x588C, 0x5B8C, 0x5A8C, 0x5C8C, 0x5D8C, 0x5E8C, 0x5F8C, 0x608C})},
    {"ColourPattern x 9", Area::main, 0x588C, 2'304, std::nullopt},
    {"FontAccessSequence", Area::main, 0x618C, 10,
     Bytes{0x02, 0x04, 0x04, 0x07, 0x05, 0x00, 0x06, 0x04, 0x04, 0x02}},
    {"TextAccessSequence", Area::main, 0x6196, 10,
     Bytes{0x02, 0x03, 0x04, 0x03, 0x05, 0x10, 0x06, 0x0E, 0x04, 0x00}},
    {"marker bytes", Area::main, 0x61A0, 2, std::nullopt},
    {"start_transition", Area::main, 0x61A2, 1, Bytes{0}},
    {"picture_transition", Area::main, 0x61A3, 1, Bytes{1}},
    {"exit_transition", Area::main, 0x61A4, 1, Bytes{10}},
    {"reserved", Area::main, 0x61A5, 1, Bytes{1}},
    {"cycle_first", Area::main, 0x61A6, 16, all(16, 21)},
    {"cycle_last", Area::main, 0x61B6, 16, all(16, 21)},
    {"cycle_delay", Area::main, 0x61C6, 16, all(16, 21)},
    {"cycle_mode", Area::main, 0x61D6, 16, all(16, 2)},
    {"cycle_counter", Area::main, 0x61E6, 16, all(16, 0)},
    {"rgb_temp", Area::main, 0x61F6, 3, all(3, 0)},
    {"PaletteScratch", Area::main, 0x61F9, 768, all(768, 0)},
    {"saved_tick_vector", Area::main, 0x64F9, 4, all(4, 0)},
    {"music_switch", Area::main, 0x64FD, 1, Bytes{0}},
    {"note_semitone", Area::main, 0x64FE, 1, Bytes{0}},
    {"note_articulation", Area::main, 0x64FF, 1, Bytes{0}},
    {"note_octave", Area::main, 0x6500, 1, Bytes{0}},
    {"note_length", Area::main, 0x6501, 2, words({0})},
    {"tone_off_tick", Area::main, 0x6503, 2, words({0})},
    {"note_end_tick", Area::main, 0x6505, 2, words({0})},
    {"note_counter", Area::main, 0x6507, 2, words({0})},
    {"event_index", Area::main, 0x6509, 2, words({0xFFFF})},
    {"event_count", Area::main, 0x650B, 2, words({0})},
    {"Song", Area::main, 0x650D, 10'000, all(10'000, 0)},
    {"band_y", Area::main, 0x8C1D, 2, words({80})},
    {"y_min", Area::main, 0x8C1F, 2, words({0})},
    {"y_max", Area::main, 0x8C21, 2, words({165})},
    {"window_left", Area::main, 0x8C23, 2, words({0})},
    {"window_right", Area::main, 0x8C25, 2, words({319})},
    {"bounce_mode", Area::main, 0x8C27, 1, Bytes{4}},
    {"ColourMap", Area::main, 0x8C28, 256, all(256, 0)},
    {"scroll_speed", Area::main, 0x8D28, 2, words({4})},
    {"row_move_words", Area::main, 0x8D2A, 2, words({0})},
    {"scrolled_pixels", Area::main, 0x8D2C, 2, words({8})},
    {"top_margin", Area::main, 0x8D2E, 2, words({0})},
    {"font_number", Area::main, 0x8D30, 1, Bytes{0}},
    {"font_pointer", Area::main, 0x8D31, 4, all(4, 0)},
    {"double_height", Area::main, 0x8D35, 1, Bytes{0}},
    {"glyph_height", Area::main, 0x8D36, 2, words({0})},
    {"protected colours", Area::main, 0x8D38, 16,
     words({0x0115, 0x0115, 0x0115, 0x0115, 0x0115, 0x0115, 0x0115, 0x0115})},
    {"script_pos", Area::main, 0x8D48, 2, words({0xFFFF})},
    {"script text", Area::main, 0x8D4A, 7'000, text("[END]", 7'000)},
    {"ParameterBuffer", Area::main, 0xA8A2, 5, all(5, 0)},
    {"FontHeights", Area::main, 0xA8A7, 16, words({8, 14, 16, 16, 16, 16, 16, 16})},
    {"SystemFontSelectors", Area::main, 0xA8B7, 16, words({3, 2, 6, 6, 6, 6, 6, 6})},
    {"RowMoveWords", Area::main, 0xA8C7, 10, words({0, 163, 162, 0, 160})},
    {"GradientLengths", Area::main, 0xA8D1, 9, Bytes{32, 32, 8, 8, 38, 38, 38, 38, 18}},
};

const std::vector<Place> other_areas = {
    {"custom font 0", Area::font_bank, 0x000A, 4'096, all(4'096, 0)},
    {"custom font 1", Area::font_bank, 0x100A, 4'096, all(4'096, 0)},
    {"custom font 2", Area::font_bank, 0x200A, 4'096, all(4'096, 0)},
    {"custom font 3", Area::font_bank, 0x300A, 4'096, all(4'096, 0)},
    {"custom font 4", Area::font_bank, 0x400A, 4'096, all(4'096, 0)},
    {"picture palette", Area::picture, 0x000A, 768, std::nullopt},
    {"picture pixels", Area::picture, 0x030A, 64'000, std::nullopt},
};

TEST(Layout, TheTableCoversEachAreaFromItsDataToItsEnd) {
  // A check of the table itself: so that no field is left out below.
  std::size_t next = 0x000A;
  for (const Place& p : main_area) {
    EXPECT_EQ(p.offset, next) << p.name;
    next = p.offset + p.size;
  }
  EXPECT_EQ(next, 0xA8DAu);  // MainArea is 43,226 bytes, its head included
  EXPECT_EQ(base(Area::font_bank) + other_areas[4].offset + other_areas[4].size,
            base(Area::picture) + 10);
  EXPECT_EQ(base(Area::picture) + other_areas[6].offset + other_areas[6].size, 128'474u);
}

TEST(ListedValues, AFreshImageHoldsTheListedValueOfEveryField) {
  Image image;
  std::vector<Place> places = main_area;
  places.insert(places.end(), other_areas.begin(), other_areas.end());
  for (const Place& p : places) {
    if (!p.listed) continue;
    const auto start = image.bytes.begin() + static_cast<std::ptrdiff_t>(base(p.area) + p.offset);
    EXPECT_TRUE(std::equal(p.listed->begin(), p.listed->end(), start,
                           start + static_cast<std::ptrdiff_t>(p.size)))
        << p.name;
  }
}

// Each accessor writes a marker into every byte it names; the table says which bytes those are.
template <typename T>
void mark(const image::Field<T>& field) {
  field = static_cast<T>(sizeof(T) == 1 ? 0xA5 : 0xA5A5);
}
template <typename T, std::size_t N>
void mark(image::FieldArray<T, N> fields) {
  for (std::size_t i = 0; i < N; ++i) mark(fields[i]);
}
template <std::size_t N>
void mark(std::span<std::uint8_t, N> bytes) {
  std::ranges::fill(bytes, std::uint8_t{0xA5});
}
void mark(const image::FarPtrField& pointer) {
  pointer = hw::FarPtr{0xA5A5, 0xA5A5};
}

struct Accessor {
  const char* name;
  Area area;
  std::uint16_t offset;
  std::size_t size;
  std::function<void(const IntroImage&)> write;
};

#define ACCESSOR(field, area, offset, size)                                      \
  Accessor {                                                                     \
#field, Area::area, offset, size, [](const IntroImage& v) { mark(v.field); } \
  }

TEST(Layout, EachAccessorNamesTheBytesOfItsField) {
  const Accessor accessors[] = {
      ACCESSOR(head(Area::main), main, 0x0000, 10),
      ACCESSOR(head(Area::font_bank), font_bank, 0x0000, 10),
      ACCESSOR(head(Area::picture), picture, 0x0000, 10),
      ACCESSOR(scroll_strip(), main, 0x000A, 11'152),
      ACCESSOR(glyph_column(), main, 0x2B9A, 272),
      ACCESSOR(composite_buffer(), main, 0x2CAA, 11'152),
      ACCESSOR(semitone_ratios(), main, 0x583A, 24),
      ACCESSOR(octave_base_frequencies(), main, 0x5852, 18),
      ACCESSOR(articulation_tenths(), main, 0x5864, 22),
      ACCESSOR(colour_pattern_offsets(), main, 0x587A, 18),
      ACCESSOR(colour_pattern_blocks(), main, 0x588C, 2'304),
      ACCESSOR(font_access_sequence(), main, 0x618C, 10),
      ACCESSOR(text_access_sequence(), main, 0x6196, 10),
      ACCESSOR(start_transition(), main, 0x61A2, 1),
      ACCESSOR(picture_transition(), main, 0x61A3, 1),
      ACCESSOR(exit_transition(), main, 0x61A4, 1),
      ACCESSOR(cycle_first(), main, 0x61A6, 16),
      ACCESSOR(cycle_last(), main, 0x61B6, 16),
      ACCESSOR(cycle_delay(), main, 0x61C6, 16),
      ACCESSOR(cycle_mode(), main, 0x61D6, 16),
      ACCESSOR(cycle_counter(), main, 0x61E6, 16),
      ACCESSOR(rgb_temp(), main, 0x61F6, 3),
      ACCESSOR(palette_scratch(), main, 0x61F9, 768),
      ACCESSOR(colour_gradient(), main, 0x61F9, 39),
      ACCESSOR(saved_tick_vector(), main, 0x64F9, 4),
      ACCESSOR(music_state(), main, 0x64FD, 16),
      ACCESSOR(music_switch(), main, 0x64FD, 1),
      ACCESSOR(note_semitone(), main, 0x64FE, 1),
      ACCESSOR(note_articulation(), main, 0x64FF, 1),
      ACCESSOR(note_octave(), main, 0x6500, 1),
      ACCESSOR(note_length(), main, 0x6501, 2),
      ACCESSOR(tone_off_tick(), main, 0x6503, 2),
      ACCESSOR(note_end_tick(), main, 0x6505, 2),
      ACCESSOR(note_counter(), main, 0x6507, 2),
      ACCESSOR(event_index(), main, 0x6509, 2),
      ACCESSOR(event_count(), main, 0x650B, 2),
      ACCESSOR(song(), main, 0x650D, 10'000),
      ACCESSOR(song_header(), main, 0x650D, 36),
      ACCESSOR(song_event_count(), main, 0x6521, 2),
      ACCESSOR(scroller_state(), main, 0x8C1D, 0x12D),
      ACCESSOR(band_y(), main, 0x8C1D, 2),
      ACCESSOR(y_min(), main, 0x8C1F, 2),
      ACCESSOR(y_max(), main, 0x8C21, 2),
      ACCESSOR(window_left(), main, 0x8C23, 2),
      ACCESSOR(window_right(), main, 0x8C25, 2),
      ACCESSOR(bounce_mode(), main, 0x8C27, 1),
      ACCESSOR(colour_map(), main, 0x8C28, 256),
      ACCESSOR(scroll_speed(), main, 0x8D28, 2),
      ACCESSOR(row_move_words(), main, 0x8D2A, 2),
      ACCESSOR(scrolled_pixels(), main, 0x8D2C, 2),
      ACCESSOR(top_margin(), main, 0x8D2E, 2),
      ACCESSOR(font_number(), main, 0x8D30, 1),
      ACCESSOR(font_pointer(), main, 0x8D31, 4),
      ACCESSOR(double_height(), main, 0x8D35, 1),
      ACCESSOR(glyph_height(), main, 0x8D36, 2),
      ACCESSOR(protected_colours(), main, 0x8D38, 16),
      ACCESSOR(script_pos(), main, 0x8D48, 2),
      ACCESSOR(script_text(), main, 0x8D4A, 7'000),
      ACCESSOR(parameter_buffer(), main, 0xA8A2, 5),
      ACCESSOR(font_heights(), main, 0xA8A7, 16),
      ACCESSOR(system_font_selectors(), main, 0xA8B7, 16),
      ACCESSOR(row_move_words_table(), main, 0xA8C7, 10),
      ACCESSOR(gradient_lengths(), main, 0xA8D1, 9),
      ACCESSOR(custom_font(0), font_bank, 0x000A, 4'096),
      ACCESSOR(custom_font(4), font_bank, 0x400A, 4'096),
      ACCESSOR(picture_palette(), picture, 0x000A, 768),
      ACCESSOR(picture_pixels(), picture, 0x030A, 64'000),
      ACCESSOR(note_event(0).octave, main, 0x6531, 1),
      ACCESSOR(note_event(0).pitch_articulation, main, 0x6532, 1),
      ACCESSOR(note_event(0).duration, main, 0x6533, 2),
      ACCESSOR(note_event(2'490).duration, main, 0x8C1B, 2),
      ACCESSOR(cycle_range(15).first, main, 0x61B5, 1),
      ACCESSOR(cycle_range(15).last, main, 0x61C5, 1),
      ACCESSOR(cycle_range(15).delay, main, 0x61D5, 1),
      ACCESSOR(cycle_range(15).mode, main, 0x61E5, 1),
      ACCESSOR(cycle_range(15).counter, main, 0x61F5, 1),
  };
  std::vector<std::uint8_t> bytes(image::image_size);
  const IntroImage view(IntroImage::Bytes(bytes.data(), image::image_size), 0x1000);
  for (const Accessor& a : accessors) {
    std::ranges::fill(bytes, std::uint8_t{0});
    a.write(view);
    const std::size_t first = base(a.area) + a.offset;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = i >= first && i < first + a.size;
      if (bytes[i] != (inside ? 0xA5 : 0x00)) {
        ADD_FAILURE() << a.name << ": image byte " << i << " is " << int{bytes[i]};
        break;
      }
    }
  }
}

TEST(Layout, AreasOverlapByTheirHeads) {
  Image image;
  // The head of FontBank is MainArea 0xA8D0..0xA8D9, that of PictureArea FontBank 0x5000..
  EXPECT_EQ(image.view.head(Area::font_bank).data(),
            image.view.area_bytes(Area::main, 0xA8D0, 10).data());
  EXPECT_EQ(image.view.head(Area::picture).data(),
            image.view.area_bytes(Area::font_bank, 0x5000, 10).data());
  EXPECT_EQ(image.view.custom_font(0).data(), image.bytes.data() + 0xA8DA);
  EXPECT_EQ(image.view.picture_pixels().data(), image.bytes.data() + 0xFBDA);
  EXPECT_EQ(image.view.picture_pixels().size(), 64'000u);
  EXPECT_EQ(image.view.picture_pixels().data() + 64'000, image.bytes.data() + 128'474);
  // Far pointers are real: each area at its paragraph base.
  EXPECT_EQ(image.view.far(Area::font_bank, 0x000A), (hw::FarPtr{0x1A8D, 0x000A}));
  EXPECT_EQ(image.view.far(Area::picture, 0x030A).linear(), 0x10000u + 0xFBDAu);
}

TEST(Layout, FieldsAreLittleEndianInPlace) {
  Image image;
  image.view.band_y() = 0x1234;
  EXPECT_EQ(image.bytes[0x8C1D], 0x34);
  EXPECT_EQ(image.bytes[0x8C1E], 0x12);
  image.view.scrolled_pixels() = -2;
  EXPECT_EQ(image.view.scrolled_pixels(), -2);
  EXPECT_EQ(image.bytes[0x8D2C], 0xFE);
  image.view.cycle_delay()[3] = -56;
  EXPECT_EQ(image.bytes[0x61C9], 200);
}

TEST(Layout, FarPointersKeepTheirWordOrder) {
  Image image;
  image.view.saved_tick_vector() = hw::FarPtr{0xF000, 0xFF53};  // segment first
  EXPECT_EQ((std::vector<std::uint8_t>(image.bytes.begin() + 0x64F9, image.bytes.begin() + 0x64FD)),
            (std::vector<std::uint8_t>{0x00, 0xF0, 0x53, 0xFF}));
  image.view.font_pointer() = hw::FarPtr{0xC000, 0x3000};  // offset first
  EXPECT_EQ((std::vector<std::uint8_t>(image.bytes.begin() + 0x8D31, image.bytes.begin() + 0x8D35)),
            (std::vector<std::uint8_t>{0x00, 0x30, 0x00, 0xC0}));
  EXPECT_EQ(image.view.font_pointer().get(), (hw::FarPtr{0xC000, 0x3000}));
}

TEST(Layout, GroupsNameTheirFields) {
  Image image;
  const image::CycleRange range = image.view.cycle_range(15);
  range.counter = -1;
  EXPECT_EQ(image.bytes[0x61E6 + 15], 0xFF);
  EXPECT_EQ(range.first, 21);
  // The last NoteEvent that fits, 2,490 (36 header bytes, then 4 bytes each), ends exactly at
  // the end of the Song.
  const image::NoteEvent last = image.view.note_event(2'490);
  last.pitch_articulation = 0xA5;
  last.duration = 0x1234;
  EXPECT_EQ(last.pitch(), 10);
  EXPECT_EQ(last.articulation(), 5);
  EXPECT_EQ(image.bytes[0x650D + 9'999], 0x12);
  EXPECT_EQ(image.view.note_event(0).octave.get(), 0);
  image.view.note_event(0).octave = 3;
  EXPECT_EQ(image.bytes[0x6531], 3);
  EXPECT_THROW(image.view.note_event(2'491), std::out_of_range);
}

// No exception may leave a run, so an index past a field array is not thrown: it stops a debug
// build (the player must reduce every index it takes from the image), and a release build keeps
// the access inside the array.
TEST(Layout, IndexOutsideAnArrayIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Image image;
  EXPECT_DEBUG_DEATH(image.view.cycle_first()[16] = 7, "out of range");
#ifdef NDEBUG
  EXPECT_EQ(image.bytes[0x61A6], 7);  // entry 16 of 16 is entry 0
  EXPECT_EQ(image.bytes[0x61A6 + 16], 21);
#endif
  EXPECT_THROW(image.view.custom_font(5), std::out_of_range);
}

TEST(ListedValues, TablesSettingsAndStartValues) {
  Image image;
  const IntroImage& v = image.view;
  EXPECT_EQ(v.semitone_ratios()[1], 10594);
  EXPECT_EQ(v.semitone_ratios()[11], 18877);
  EXPECT_EQ(v.octave_base_frequencies()[3], 262);
  EXPECT_EQ(v.articulation_tenths()[10], 0);
  EXPECT_EQ(v.start_transition(), 0);
  EXPECT_EQ(v.picture_transition(), 1);
  EXPECT_EQ(v.exit_transition(), 10);
  for (std::size_t r = 0; r < 16; ++r) {
    EXPECT_EQ(v.cycle_first()[r], 21);
    EXPECT_EQ(v.cycle_mode()[r], 2);
    EXPECT_EQ(v.cycle_counter()[r], 0);
  }
  EXPECT_EQ(v.event_index(), 0xFFFF);
  EXPECT_EQ(v.band_y(), 80);
  EXPECT_EQ(v.y_max(), 165);
  EXPECT_EQ(v.window_right(), 319);
  EXPECT_EQ(v.bounce_mode(), 4);
  EXPECT_EQ(v.scroll_speed(), 4);
  EXPECT_EQ(v.scrolled_pixels(), 8);
  EXPECT_EQ(v.protected_colours()[7], 0x0115);
  EXPECT_EQ(v.script_pos(), 0xFFFF);
  EXPECT_EQ(std::string(v.script_text().begin(), v.script_text().begin() + 6),
            std::string("[END]\0", 6));
  EXPECT_EQ(v.font_heights()[1], 14);
  EXPECT_EQ(v.system_font_selectors()[0], 3);
  EXPECT_EQ(v.row_move_words_table()[2], 162);
  EXPECT_EQ(v.gradient_lengths()[8], 18);
  EXPECT_EQ(image.bytes[0x61A5], 1);
  const std::uint8_t font_access[] = {0x02, 0x04, 0x04, 0x07, 0x05, 0x00, 0x06, 0x04, 0x04, 0x02};
  EXPECT_TRUE(
      std::equal(std::begin(font_access), std::end(font_access), v.font_access_sequence().begin()));
}

TEST(ListedValues, ColourPatternsLieWhereTheirOffsetsSay) {
  Image image;
  const auto block = [&](std::size_t p) {
    return image.view.area_bytes(Area::main, image.view.colour_pattern_offsets()[p], 256);
  };
  // Pattern 1 is stored first, then pattern 0.
  EXPECT_EQ(block(1).data(), image.bytes.data() + 0x588C);
  EXPECT_EQ(block(0).data(), image.bytes.data() + 0x598C);
  struct Case {
    std::size_t p, r, x;
    std::uint8_t value;
  };
  const Case cases[] = {
      {0, 0, 0, 31},  {0, 31, 7, 0},  {1, 31, 0, 31}, {2, 5, 7, 7},   {3, 5, 0, 7},
      {4, 31, 7, 38}, {5, 31, 0, 38}, {6, 0, 7, 38},  {7, 0, 0, 38},  {7, 31, 7, 0},
      {8, 15, 3, 0},  {8, 16, 4, 0},  {8, 0, 0, 18},  {8, 31, 7, 18}, {8, 0, 7, 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(block(c.p)[8 * c.r + c.x], c.value)
        << "pattern " << c.p << " r " << c.r << " x " << c.x;
  }
}

TEST(TestCardImage, PaletteShowsEveryLevelOfEachComponent) {
  std::vector<std::uint8_t> bytes = image::make_test_card_image();
  ASSERT_EQ(bytes.size(), 128'474u);
  const IntroImage image(IntroImage::Bytes(bytes.data(), image::image_size), 0);
  for (int component = 0; component < 3; ++component) {
    std::array<bool, 64> seen{};
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint8_t v = image.picture_palette()[3 * i + static_cast<std::size_t>(component)];
      ASSERT_LT(v, 64);
      seen[v] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 64) << "component " << component;
  }
  EXPECT_EQ(image.exit_transition(), 10);  // the listed values stand
}

}  // namespace
