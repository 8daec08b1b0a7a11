#include "app/info_command.h"

#include <fmt/format.h>

#include <iostream>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/image_file.h"
#include "authoring/command_times.h"
#include "authoring/image_info.h"

namespace app {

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
      authoring::first_command_times(bytes, commands.size(), options.run_for, run_seconds);
  out << options.image.string() << '\n' << authoring::describe_image(bytes, times, run_seconds);
  return 0;
}

}  // namespace app
