#include "authoring/command_times.h"

#include <algorithm>

#include "run/intro_run.h"

namespace authoring {
namespace {

// However the image behaves (an exit transition that never ends), the run ends this long after
// the key.
constexpr double after_key_seconds = 3'600.0;

// Notes the time of each command event; once the last one wanted has come, a keystroke ends the
// run.
class CommandClock final : public run::Sink {
 public:
  CommandClock(run::IntroRun& run, std::size_t wanted) : run_(run), wanted_(wanted) {}

  Takes takes() const override { return {.events = true}; }
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override {
    if (event.name != "command" || times_.size() >= wanted_) return;
    times_.push_back(static_cast<double>(time) / 1e9);
    if (times_.size() == wanted_) run_.press_key_at(time);
  }
  const std::vector<double>& times() const { return times_; }

 private:
  run::IntroRun& run_;
  std::size_t wanted_;
  std::vector<double> times_;
};

}  // namespace

std::vector<std::optional<double>> first_command_times(const std::vector<std::uint8_t>& image,
                                                       std::size_t commands, double run_for,
                                                       double& run_seconds) {
  std::vector<std::optional<double>> times(commands);
  run_seconds = 0;
  if (commands == 0) return times;
  run::IntroRun intro(image);
  CommandClock clock(intro, commands);
  intro.add_sink(clock);
  intro.press_key_at(pc::timing::from_seconds(run_for));
  intro.set_time_limit(pc::timing::from_seconds(run_for + after_key_seconds));
  const run::RunEnd end = intro.run();  // the time limit may stop it
  run_seconds = std::min(run_for, static_cast<double>(end.at) / 1e9);
  for (std::size_t k = 0; k < clock.times().size() && k < commands; ++k) {
    times[k] = clock.times()[k];
  }
  return times;
}

}  // namespace authoring
