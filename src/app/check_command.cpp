#include "app/check_command.h"

#include <fmt/format.h>

#include <iostream>

#include "app/image_file.h"
#include "authoring/check_rules.h"

namespace app {
namespace {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (b < 0x20 || b >= 0x7F) {
      out += fmt::format("\\u{:04x}", b);  // the image's bytes, not UTF-8: each one as itself
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

void write_json(std::ostream& out, const std::filesystem::path& name,
                const std::vector<authoring::Problem>& problems, const std::string& size_problem) {
  out << "{\"image\": " << json_string(name.string()) << ", \"problems\": [";
  bool first = true;
  const auto separator = [&] {
    out << (first ? "\n  " : ",\n  ");
    first = false;
  };
  if (!size_problem.empty()) {
    separator();
    out << "{\"where\": \"file\", \"message\": " << json_string(size_problem) << "}";
  }
  for (const authoring::Problem& p : problems) {
    separator();
    if (p.in_script) {
      out << fmt::format(
          "{{\"where\": \"script\", \"offset\": {}, \"line\": {}, \"column\": {}, "
          "\"text\": {}, ",
          p.offset, p.line, p.column, json_string(p.text));
    } else {
      out << fmt::format("{{\"where\": \"field\", \"field\": {}, \"offset\": {}, ",
                         json_string(p.field), p.offset);
    }
    out << fmt::format("\"what\": {}, \"rule\": {}, \"instead\": {}, \"message\": {}}}",
                       json_string(p.what), json_string(p.rule), json_string(p.instead),
                       json_string(p.message()));
  }
  out << (first ? "]}\n" : "\n]}\n");
}

}  // namespace

void add_check_command(CLI::App& app, CheckOptions& options, int& exit_code) {
  CLI::App* check = app.add_subcommand(
      "check",
      "Report every limit an intro image breaks and every malformed command of its script, one "
      "line each, with its place, the rule and what the player does instead");
  check->add_option("image", options.image, "Intro image file")->required();
  check->add_flag("--json", options.json,
                  "Write the problems as one JSON document (for editors) instead of lines");
  check->callback([&] { exit_code = run_check(options, std::cout, std::cerr); });
}

std::vector<std::string> check_image(const std::filesystem::path& name,
                                     const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  if (std::string problem = size_problem(name, bytes.size()); !problem.empty()) {
    lines.push_back(problem);
    return lines;  // nothing else in it lies where the layout says
  }
  for (const authoring::Problem& p : authoring::check_image(bytes)) {
    lines.push_back(fmt::format("{}: {}", name.string(), p.message()));
  }
  return lines;
}

int run_check(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = read_file(options.image);
  } catch (const InputError& e) {
    err << "mode13 check: " << e.what() << '\n';
    return 2;
  }
  const std::string wrong_size = size_problem(options.image, bytes.size());
  if (options.json) {
    const std::vector<authoring::Problem> problems =
        wrong_size.empty() ? authoring::check_image(bytes) : std::vector<authoring::Problem>{};
    write_json(out, options.image, problems, wrong_size);
    return problems.empty() && wrong_size.empty() ? 0 : 1;
  }
  const std::vector<std::string> problems = check_image(options.image, bytes);
  for (const std::string& line : problems) out << line << '\n';
  if (problems.empty()) out << options.image.string() << ": no problems found\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace app
