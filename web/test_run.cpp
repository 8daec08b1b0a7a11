#include "test_run.h"

#include <cstdio>
#include <cstring>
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

// The digest of the speaker's samples, as the test mode writes it.
class SampleDigest final : public run::Sink {
 public:
  Takes takes() const override { return {.samples = true}; }
  void on_samples(const run::Samples& samples) override {
    for (const float sample : samples.values) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, &sample, 4);
      for (int k = 0; k < 4; ++k) hash_ = (hash_ ^ ((bits >> (8 * k)) & 0xFF)) * 1'099'511'628'211u;
    }
    count_ += samples.values.size();
  }
  std::string line() const {
    char text[64];
    std::snprintf(text, sizeof text, "sound %llu %016llx\n",
                  static_cast<unsigned long long>(count_), static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  std::uint64_t hash_ = 14'695'981'039'346'656'037u;
  std::uint64_t count_ = 0;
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
                     const std::vector<double>& moments, const TestSound* sound) {
  std::set<pc::Nanoseconds> at;
  for (const double seconds : moments) at.insert(pc::timing::from_seconds(seconds));

  run::IntroRun intro(image_bytes);
  MomentLines lines;
  intro.add_sink(lines);
  intro.end_with_key_at(pc::timing::from_seconds(key_at));
  intro.take_moments(at);  // a moment of 0 is the screen the intro starts from
  SampleDigest digest;
  if (sound != nullptr) {
    intro.add_sink(digest);
    intro.hear_speaker(sound->model);
    std::set<pc::Nanoseconds> steps;
    for (const double seconds : sound->steps) steps.insert(pc::timing::from_seconds(seconds));
    intro.step_speaker_model_at(steps);
  }
  const run::RunEnd end = intro.run();
  std::string& text = lines.text;
  if (sound != nullptr) text += digest.line();
  if (end.stopped) text += "error the run stopped: " + *end.stopped + '\n';
  for (const pc::Nanoseconds missed : intro.moments_missed()) {
    text += "error " + run::missed_moments_message(end.at, {missed}) + '\n';
  }
  text += "done\n";
  return text;
}

}  // namespace web
