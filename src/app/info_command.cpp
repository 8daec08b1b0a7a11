#include "app/info_command.h"

#include <fmt/format.h>

#include <iostream>

#include "app/command_line.h"
#include "app/image_file.h"
#include "authoring/image_info.h"
#include "image/intro_image.h"
#include "intro/program_sequence.h"
#include "pc/machine.h"

namespace app {
namespace {

// Notes the time of each command event; once the last one wanted has come, a keystroke ends the
// run.
class CommandClock final : public pc::MachineObserver {
 public:
  CommandClock(pc::Machine& machine, std::size_t wanted) : machine_(machine), wanted_(wanted) {}

  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override {
    if (event.name != "command" || times_.size() >= wanted_) return;
    times_.push_back(static_cast<double>(time) / 1e9);
    if (times_.size() == wanted_) machine_.schedule_key(time);
  }
  const std::vector<double>& times() const { return times_; }

 private:
  pc::Machine& machine_;
  std::size_t wanted_;
  std::vector<double> times_;
};

}  // namespace

void add_info_command(CLI::App& app, InfoOptions& options, int& exit_code) {
  CLI::App* info = app.add_subcommand(
      "info",
      "Tell what an intro image holds: transitions, cycling ranges, fonts, the song's length, "
      "and the script's commands with the time each first runs in a headless run");
  info->add_option("image", options.image, "Intro image file")->required();
  info->add_option("--run-for", options.run_for,
                   "Virtual seconds at most of the headless run that times the commands")
      ->capture_default_str()
      ->check(number_from(0.0, 86'400.0, "seconds"));
  info->callback([&] { exit_code = run_info(options, std::cout, std::cerr); });
}

std::vector<std::optional<double>> first_command_times(const std::vector<std::uint8_t>& bytes,
                                                       std::size_t commands, double run_for,
                                                       double& run_seconds) {
  std::vector<std::optional<double>> times(commands);
  run_seconds = 0;
  if (commands == 0) return times;
  pc::Machine machine;
  CommandClock clock(machine, commands);
  machine.set_observer(&clock);
  const std::span<std::uint8_t> memory = machine.load(pc::Machine::image_segment, bytes);
  const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                pc::Machine::image_segment);
  machine.schedule_key(pc::timing::from_seconds(run_for));
  // However the image behaves (an exit transition that never ends), the run ends.
  machine.set_time_limit(pc::timing::from_seconds(run_for + 3'600.0));
  try {
    machine.run([&](hw::Bus& bus) { intro::run_intro(image, bus); });
  } catch (const pc::MachineStopped&) {
  }
  run_seconds = std::min(run_for, static_cast<double>(machine.now()) / 1e9);
  for (std::size_t k = 0; k < clock.times().size() && k < commands; ++k) {
    times[k] = clock.times()[k];
  }
  return times;
}

int run_info(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = read_image_file(options.image);
  } catch (const InputError& e) {
    err << "mode13 info: " << e.what() << '\n';
    return 2;
  }
  const std::vector<authoring::ScriptCommand> commands = authoring::first_pass_commands(bytes);
  double run_seconds = 0;
  const std::vector<std::optional<double>> times =
      first_command_times(bytes, commands.size(), options.run_for, run_seconds);
  out << options.image.string() << '\n' << authoring::describe_image(bytes, times, run_seconds);
  return 0;
}

}  // namespace app
