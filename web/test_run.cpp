#include "test_run.h"

#include <cstdio>
#include <set>

#include "base64.h"
#include "image/intro_image.h"
#include "intro/program_sequence.h"
#include "pc/machine.h"
#include "run/moment_snapshots.h"
#include "run/screen_capture.h"

namespace web {
namespace {

// However an image behaves, the run ends: a day of virtual time past the keystroke, as in a
// headless render.
constexpr double time_limit_after_key = 86'400.0;

// As render prints it, the way an author writes it (8.5): the microseconds, less the zeros
// after the last digit that counts.
std::string seconds_text(pc::Nanoseconds t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", pc::timing::to_seconds(t));
  std::string shown = text;
  shown.erase(shown.find_last_not_of('0') + 1);
  if (shown.back() == '.') shown.pop_back();
  return shown;
}

// Takes the display at each moment, as the headless render does, into lines.
class MomentLines final : public pc::MachineObserver {
 public:
  MomentLines(pc::Machine& machine, std::set<pc::Nanoseconds> moments)
      : machine_(machine), moments_(std::move(moments)) {}

  void on_alarm(pc::Nanoseconds at) override {
    if (!moments_.take(at)) return;
    const view::IndexedImage screen = run::capture_screen(machine_);
    const auto palette =
        std::span<const std::uint8_t>(screen.palette.front().data(), screen.palette.size() * 3);
    text_ +=
        snapshot_line(run::moment_stem(at), screen.width, screen.height, screen.pixels, palette);
  }

  run::MomentSnapshots& moments() { return moments_; }
  std::string& text() { return text_; }

 private:
  pc::Machine& machine_;
  run::MomentSnapshots moments_;
  std::string text_;
};

}  // namespace

std::string snapshot_line(const std::string& stem, int width, int height,
                          std::span<const std::uint8_t> pixels,
                          std::span<const std::uint8_t> palette_rgb) {
  std::string line = stem + ' ' + std::to_string(width) + ' ' + std::to_string(height) + ' ';
  append_base64(pixels, line);
  line += ' ';
  append_base64(palette_rgb, line);
  line += '\n';
  return line;
}

std::string run_test(std::span<const std::uint8_t> image_bytes, double key_at,
                     const std::vector<double>& moments) {
  std::set<pc::Nanoseconds> at;
  for (const double seconds : moments) at.insert(pc::timing::from_seconds(seconds));

  pc::Machine machine;
  MomentLines lines(machine, std::move(at));
  machine.set_observer(&lines);
  const std::span<std::uint8_t> memory = machine.load(pc::Machine::image_segment, image_bytes);
  const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                pc::Machine::image_segment);
  machine.schedule_key(pc::timing::from_seconds(key_at));
  machine.set_time_limit(pc::timing::from_seconds(key_at + time_limit_after_key));
  lines.moments().set_alarms(machine);  // a moment of 0 is the screen the intro starts from

  std::string& text = lines.text();
  try {
    machine.run([&](hw::Bus& bus) { intro::run_intro(image, bus); });
  } catch (const pc::MachineStopped& e) {
    text += std::string("error the run stopped: ") + e.what() + '\n';
  }
  for (const pc::Nanoseconds missing : lines.moments().missing()) {
    text += "error the run ended at " + seconds_text(machine.now()) + " s; no snapshot at " +
            seconds_text(missing) + '\n';
  }
  text += "done\n";
  return text;
}

}  // namespace web
