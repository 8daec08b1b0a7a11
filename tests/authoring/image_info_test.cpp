// mode13 info's report: the transitions by name, the cycling ranges in use, the fonts, the
// song's length as the player times it, and the script's commands in the order they run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/image_info.h"
#include "image/intro_image.h"
#include "support/fresh_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ImageInfo, TellsWhatTheImageHolds) {
  Bytes bytes = test_support::fresh_image();
  const image::IntroImage image(image::IntroImage::Bytes(bytes.data(), image::image_size), 0);
  image.start_transition() = 2;
  image.picture_transition() = 9;
  image.exit_transition() = 42;
  image.cycle_range(4).first = 32;
  image.cycle_range(4).last = 47;
  image.cycle_range(4).mode = 0;
  image.cycle_range(4).delay = 3;
  image.system_font_selectors()[5] = 0;
  image.font_heights()[5] = 8;
  // 100 ticks of A3 and 82 of rest: 182 ticks of 65,536 / 1,193,182 s, 9.997 s.
  image.song_event_count() = 2;
  image.note_event(0).octave = 3;
  image.note_event(0).pitch_articulation = 0xA0;
  image.note_event(0).duration = 4800;
  image.note_event(1).duration = 48 * 82 + 47;
  image.music_switch() = 1;
  const std::string script = "Hi [Cc,9,1,2,1,5]x\n[Tf,5][Tc,15]y[M,2][END]";
  std::copy(script.begin(), script.end(), image.script_text().begin());

  const std::vector<authoring::ScriptCommand> commands = authoring::first_pass_commands(bytes);
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[1].text, "[Tf,5]");
  EXPECT_EQ(commands[1].line, 2u);
  EXPECT_EQ(commands[1].column, 1u);
  EXPECT_EQ(commands[0].values, (std::vector<std::uint16_t>{9, 1, 2, 1, 5}));

  EXPECT_EQ(
      authoring::describe_image(bytes, {0.5, 1.25, 1.25, std::nullopt}, 60.0),
      "transitions: start start_font_shift_right, picture fade_in_picture, exit 42 (no "
      "such entry: the player runs entry 0)\n"
      "cycling ranges in use:\n"
      "  range 4: entries 32..47, up, delay 3\n"
      "  range 9: off at the start; set by [Cc,9,1,2,1,5] (line 1, column 4)\n"
      "fonts:\n"
      "  0*: ROM 8x8 (selector 3), 8 rows\n"
      "  1 : ROM 8x14 (selector 2), 14 rows\n"
      "  2 : ROM 8x16 (selector 6), 16 rows\n"
      "  3 : ROM 8x16 (selector 6), 16 rows\n"
      "  4 : ROM 8x16 (selector 6), 16 rows\n"
      "  5*: custom font 2 of the font bank, 8 rows\n"
      "  6 : ROM 8x16 (selector 6), 16 rows\n"
      "  7 : ROM 8x16 (selector 6), 16 rows\n"
      "  (* used: the start font or a T f of the script)\n"
      "song: 2 events (1 note, 1 rest), a loop written 10.1 s, plays 10.0 s; the music is on at "
      "the start\n"
      "script: 4 commands a pass, in the order they run, with the time each first runs (of the "
      "headless run):\n"
      "  1:4                  0.500 s  [Cc,9,1,2,1,5]\n"
      "  2:1                  1.250 s  [Tf,5]\n"
      "  2:7                  1.250 s  [Tc,15]\n"
      "  2:15             not in 60 s  [M,2]\n");
}

}  // namespace
