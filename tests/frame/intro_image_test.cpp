// The image layout and its listed values.

#include <gtest/gtest.h>

#include <vector>

#include "frame/builtin_image.h"
#include "frame/intro_image.h"

namespace {

using frame::Area;
using frame::IntroImage;

struct Image {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(frame::image_size);
  IntroImage view{IntroImage::Bytes(bytes.data(), frame::image_size), 0x1000};
  Image() { frame::write_listed_values(view); }
};

TEST(Layout, AreasOverlapByTheirHeads) {
  Image image;
  // The head of FontBank is MainArea 0xA8D0..0xA8D9, that of PictureArea FontBank 0x5000..
  EXPECT_EQ(image.view.head(Area::font_bank).data(),
            image.view.area_bytes(Area::main, 0xA8D0, 10).data());
  EXPECT_EQ(image.view.head(Area::picture).data(),
            image.view.area_bytes(Area::font_bank, 0x5000, 10).data());
  EXPECT_EQ(image.view.custom_font(0).data(), image.bytes.data() + 0xA8DA);
  EXPECT_EQ(image.view.picture_pixels().data(), image.bytes.data() + 0xFBDA);
  EXPECT_EQ(image.view.picture_pixels().data() + frame::picture_pixels_size,
            image.bytes.data() + frame::image_size);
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
  const frame::CycleRange range = image.view.cycle_range(15);
  range.counter = -1;
  EXPECT_EQ(image.bytes[0x61E6 + 15], 0xFF);
  EXPECT_EQ(range.first, 21);
  // The last NoteEvent that fits ends exactly at the end of the Song.
  const frame::NoteEvent last = image.view.note_event(frame::max_note_events - 1);
  last.pitch_articulation = 0xA5;
  last.duration = 0x1234;
  EXPECT_EQ(last.pitch(), 10);
  EXPECT_EQ(last.articulation(), 5);
  EXPECT_EQ(image.bytes[0x650D + 9'999], 0x12);
  EXPECT_EQ(image.view.note_event(0).octave.get(), 0);
  image.view.note_event(0).octave = 3;
  EXPECT_EQ(image.bytes[0x6531], 3);
  EXPECT_THROW(image.view.note_event(frame::max_note_events), std::out_of_range);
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

TEST(BuiltinImage, PaletteShowsEveryLevelOfEachComponent) {
  std::vector<std::uint8_t> bytes = frame::make_builtin_image();
  ASSERT_EQ(bytes.size(), frame::image_size);
  const IntroImage image(IntroImage::Bytes(bytes.data(), frame::image_size), 0);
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
