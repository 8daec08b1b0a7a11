#include "test_run.h"

#include <set>

#include "base64.h"
#include "run/intro_run.h"
#include "run/moment_snapshots.h"

namespace web {
namespace {

// Takes the display at each moment the run takes, into lines.
class MomentLines final : public run::Sink {
 public:
  Takes takes() const override { return {.moments = true}; }
  void on_moment(pc::Nanoseconds at, const view::IndexedImage& screen) override {
    const auto palette =
        std::span<const std::uint8_t>(screen.palette.front().data(), screen.palette.size() * 3);
    text +=
        snapshot_line(run::moment_stem(at), screen.width, screen.height, screen.pixels, palette);
  }

  std::string text;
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

  run::IntroRun intro(image_bytes);
  MomentLines lines;
  intro.add_sink(lines);
  intro.end_with_key_at(pc::timing::from_seconds(key_at));
  intro.take_moments(at);  // a moment of 0 is the screen the intro starts from
  const run::RunEnd end = intro.run();
  std::string& text = lines.text;
  if (end.stopped) text += "error the run stopped: " + *end.stopped + '\n';
  for (const pc::Nanoseconds missed : intro.moments_missed()) {
    text += "error " + run::missed_moments_message(end.at, {missed}) + '\n';
  }
  text += "done\n";
  return text;
}

}  // namespace web
