// The walk check makes of a script against what the player's own reader does with it: for the
// same script, the same commands carried out with the same text and the same characters shown,
// in the same order, as the player's trace gives them (its char and command events).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "authoring/script_walk.h"
#include "image/intro_image.h"
#include "pc/machine.h"
#include "platform/vga_display.h"
#include "run/intro_run.h"
#include "scroller/scroller.h"
#include "support/fresh_image.h"

namespace {

class PlayerReader : public pc::MachineObserver {
 public:
  explicit PlayerReader(const std::vector<std::uint8_t>& bytes) : run_(bytes) {
    run_.watch_machine(*this);
    platform::set_video_mode(machine_, platform::mode_graphics);
    scroller::setup_font(image_, machine_);
  }

  void on_event(pc::Nanoseconds, const hw::TraceEvent& event) override {
    if (event.name == "char") {
      events_.push_back("char " + std::to_string(std::get<std::int64_t>(event.items()[0].value)));
    } else if (event.name == "command") {
      events_.push_back("command " +
                        std::string(std::get<std::string_view>(event.items()[0].value)));
    }
  }

  // The events of the first `characters` characters the scroller takes (fewer if a speed of 0
  // stops the text).
  std::vector<std::string> read(std::size_t characters) {
    for (std::size_t frame = 0; frame < 8 * characters && chars() < characters; ++frame) {
      scroller::scroller_update(image_, machine_);
    }
    return events_;
  }

 private:
  std::size_t chars() const {
    return static_cast<std::size_t>(
        std::count_if(events_.begin(), events_.end(),
                      [](const std::string& e) { return e.rfind("char ", 0) == 0; }));
  }

  run::IntroRun run_;
  pc::Machine& machine_ = run_.machine();
  const image::IntroImage& image_ = run_.image();
  std::vector<std::string> events_;
};

std::vector<std::uint8_t> image_with(const std::string& script) {
  std::vector<std::uint8_t> bytes = test_support::fresh_image();
  const image::IntroImage image(image::IntroImage::Bytes(bytes.data(), image::image_size), 0);
  std::ranges::fill(image.script_text(), std::uint8_t{0});
  std::copy(script.begin(), script.end(), image.script_text().begin());
  return bytes;
}

std::vector<std::string> walked(const std::vector<std::uint8_t>& bytes, std::size_t characters) {
  const image::IntroImage image(
      image::IntroImage::Bytes(const_cast<std::uint8_t*>(bytes.data()), image::image_size), 0);
  const authoring::ScriptWalk walk(image);
  std::vector<std::string> events;
  std::uint16_t pos = image.script_pos();
  for (std::size_t n = 0; n < characters; ++n) {
    const authoring::WalkStep step = walk.step(pos);
    for (const authoring::WalkCommand& c : step.commands) {
      events.push_back("command " + c.text(walk.script()));
    }
    if (step.shown == authoring::walk_end_marker) {
      events.push_back("char 32");
      pos = 0xFFFF;
    } else {
      events.push_back("char " + std::to_string(step.shown));
    }
  }
  return events;
}

void expect_same_reading(const std::string& script, std::size_t characters) {
  const std::vector<std::uint8_t> bytes = image_with(script);
  const std::vector<std::string> player = PlayerReader(bytes).read(characters);
  std::vector<std::string> walk = walked(bytes, characters);
  walk.resize(std::min(walk.size(), player.size()));  // the player may have stopped (speed 0)
  ASSERT_EQ(walk, player) << script;
}

TEST(ScriptWalk, ReadsScriptsAsThePlayerDoes) {
  const std::vector<std::string> scripts = {
      "[END]",
      "A[[B[END]",
      "[Tf,1]X[Tc,5][Tf,2]Y[END]",
      "[tf,1][Tz,1]X[ENX[EN[Tc,5][END]",
      "[Tf, 1][Tc,12ab][Tc,7,9]Y[M,1][M,258][END]",
      "[Cc,0,32,47,0,4][Cs,1][Cd,2,1][Cf,3,4][Cl,5,6]a[END]",
      "[Pc,1,63,0,0][Pr,0,16][Sb,0][Sb,1][Sw,1]b[END]",
      "[Ti,0,32][Tg,2,1,2,3,4,5,6,7,8][Tg,9][Ti,12,4]c[END]",
      "[Tg,9,1,2]x[Ti,12,4,5]y[Ti,9]z[Tg,300,,]w[END]",  // patterns ignored whole
      "[Tw,3][Tl,10][Tr,300][Tt,5][Tb,150][Tm,1,2,3,4,5,6,7,277][Tv,3][Td,1][Ts,1]d[END]",
      "[Cs,1][END]more",
      "[Tc,123456789][Tf,]x[T[END]",
      "no end marker at all",
      "[Tc,1]" + std::string(6990, 'x') + "[Tf",  // a command cut off by the end of the text
  };
  for (const std::string& script : scripts) expect_same_reading(script, 200);
}

TEST(ScriptWalk, ReadsRandomCommandSoupAsThePlayerDoes) {
  // Scripts mostly made of the reader's own letters, so that commands, near-commands and
  // broken ones all turn up.
  constexpr std::string_view alphabet = "[[[[]],,,,0123456789CMPTSENDcsdflrigwtbmv x";
  std::mt19937 random(7);
  for (int n = 0; n < 150; ++n) {
    std::string script;
    const std::size_t length = 20 + random() % 200;
    for (std::size_t i = 0; i < length; ++i) script.push_back(alphabet[random() % alphabet.size()]);
    if (random() % 2 == 0) script += "[END]";
    expect_same_reading(script, 300);
  }
}

}  // namespace

namespace {

TEST(ScriptQuotes, ABytePastAsciiShowsAsItsCharacterWithItsCode) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"A[Tc,5]", "A[Tc,5]"},
      {"\xB2\xB2", "\u2593 (0xB2)\u2593 (0xB2)"},
      {"\x01", "\u263A (0x01)"},  // the fonts' symbol for a control byte
      {"\n", "\u25D9 (0x0A)"},
      {"\x7F", "\u2302 (0x7F)"},
      {"\x80\xE1", "\u00C7 (0x80)\u00DF (0xE1)"},
      {std::string(1, '\0'), "  (0x00)"},  // drawn blank, as the space
  };
  for (const Case& c : cases) EXPECT_EQ(authoring::printable(c.bytes), c.shown) << c.shown;
}

TEST(ScriptQuotes, AQuoteIsCutByTheCharactersItShows) {
  const auto times = [](std::size_t n, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += text;
    return out;
  };
  const std::string heart = "\u2665 (0x03)";  // eight characters for one byte
  const std::string smile = "\u263A (0x01)";
  struct Case {
    std::string bytes;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {std::string(40, 'x'), std::string(40, 'x')},
      {std::string(41, 'x'), std::string(40, 'x') + "\u2026"},
      // Five control bytes fill the forty characters; a sixth is cut whole.
      {std::string(5, '\x03'), times(5, heart)},
      {std::string(6, '\x03'), times(5, heart) + "\u2026"},
      {"[Tc,1" + std::string(60, '\x01') + "]", "[Tc,1" + times(4, smile) + "\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(authoring::quote(c.bytes, 40), c.quoted) << c.quoted;
}

}  // namespace
