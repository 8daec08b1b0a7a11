#include "app/check_command.h"

#include <fmt/format.h>

#include <iostream>

#include "app/image_file.h"
#include "frame/intro_image.h"

namespace app {

void add_check_command(CLI::App& app, CheckOptions& options, int& exit_code) {
  CLI::App* check =
      app.add_subcommand("check", "Report every limit an intro image breaks, one line per problem");
  check->add_option("image", options.image, "Intro image file")->required();
  check->callback([&] { exit_code = run_check(options, std::cout, std::cerr); });
}

std::vector<std::string> check_image(const std::filesystem::path& name,
                                     const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> problems;
  if (std::string problem = size_problem(name, bytes.size()); !problem.empty()) {
    problems.push_back(problem);
    return problems;  // nothing else in it lies where the layout says
  }
  std::vector<std::uint8_t> copy = bytes;
  const frame::IntroImage image(frame::IntroImage::Bytes(copy.data(), frame::image_size), 0);
  struct Setting {
    const char* name;
    std::uint16_t offset;
    std::uint8_t value;
    std::uint8_t last;
    const char* instead;
  };
  const Setting settings[] = {
      {"start_transition", 0x61A2, image.start_transition(), 3, "no start transition"},
      {"picture_transition", 0x61A3, image.picture_transition(), 10, "the instant wipe"},
      {"exit_transition", 0x61A4, image.exit_transition(), 10, "the instant wipe"},
  };
  for (const Setting& s : settings) {
    if (s.value > s.last) {
      problems.push_back(
          fmt::format("{}: {} (MainArea 0x{:04X}) is {}; it must be 0..{} (the player "
                      "runs {} instead)",
                      name.string(), s.name, s.offset, s.value, s.last, s.instead));
    }
  }
  return problems;
}

int run_check(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = read_file(options.image);
  } catch (const InputError& e) {
    err << "mode13 check: " << e.what() << '\n';
    return 2;
  }
  const std::vector<std::string> problems = check_image(options.image, bytes);
  for (const std::string& line : problems) out << line << '\n';
  if (problems.empty()) out << options.image.string() << ": no problems found\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace app
