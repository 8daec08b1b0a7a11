#pragma once
// A scroller on the emulated PC: a fresh image (the listed start values) in the machine's memory
// at its real segment, the graphics mode set, and the scroller's trace events recorded.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/intro_image.h"
#include "pc/machine.h"
#include "platform/vga_display.h"
#include "run/intro_run.h"
#include "scroller/scroller.h"
#include "support/fresh_image.h"

namespace scroller_test {

inline constexpr std::size_t screen_pixels = 320 * 200;

class ScrollerRig : public pc::MachineObserver {
 public:
  ScrollerRig() {
    intro.watch_machine(*this);
    platform::set_video_mode(machine, platform::mode_graphics);
    events.clear();
  }

  void on_event(pc::Nanoseconds /*time*/, const hw::TraceEvent& event) override {
    if (event.name == "char") {
      const auto code = std::get<std::int64_t>(event.items()[0].value);
      events.push_back("char " + std::string(1, static_cast<char>(code)));
      ++chars;
    } else if (event.name == "command") {
      events.push_back("command " +
                       std::string(std::get<std::string_view>(event.items()[0].value)));
    }
  }

  // The script text: `text`, then zero bytes.
  void script(std::string_view text) const {
    const auto s = image.script_text();
    std::ranges::fill(s, std::uint8_t{0});
    std::ranges::copy(text, s.begin());
  }
  void picture(std::uint8_t colour) const { std::ranges::fill(image.picture_pixels(), colour); }

  // Carries out `commands`: they stand at the start of the script, a character after them, and
  // the scroller reads from there until it takes that character.
  void run_commands(std::string_view commands) {
    script(std::string(commands) + "@[END]");
    image.script_pos() = 0xFFFF;
    image.scrolled_pixels() = 8;
    take(1);
  }

  // Runs scroller_update until `n` characters have been taken (or, should none come, a few
  // thousand frames); returns the events of that time.
  std::vector<std::string> take(std::size_t n) {
    events.clear();
    chars = 0;
    for (int guard = 0; chars < n && guard < 5'000; ++guard) {
      scroller::scroller_update(image, machine);
    }
    return events;
  }

  // Whole frames of the scroller: update, bounce, composite and present.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      scroller::scroller_update(image, machine);
      scroller::bounce_step(image, machine);
      scroller::composite_and_present(image, machine);
    }
  }

  // The screen as video memory holds it, pixel (x, y).
  std::uint8_t screen(std::size_t x, std::size_t y) const { return screen()[y * 320 + x]; }
  std::vector<std::uint8_t> screen() const {
    std::vector<std::uint8_t> frame(screen_pixels);
    machine.vga().graphics_frame(
        std::span<std::uint8_t, screen_pixels>(frame.data(), frame.size()));
    return frame;
  }

  run::IntroRun intro{test_support::fresh_image()};
  pc::Machine& machine = intro.machine();
  const image::IntroImage& image = intro.image();
  std::vector<std::string> events;
  std::size_t chars = 0;  // char events since the last take
};

}  // namespace scroller_test
