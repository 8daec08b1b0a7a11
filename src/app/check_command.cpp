#include "app/check_command.h"

#include <fmt/format.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/image_file.h"
#include "authoring/authoring_error.h"
#include "authoring/build_image.h"
#include "authoring/check_rules.h"
#include "authoring/code_page_437.h"
#include "run/intro_run.h"

namespace app {
namespace {

// The messages are UTF-8 (a script byte shows as its code page 437 character): each character
// past ASCII is written as its \uXXXX, so the document is ASCII whatever reads it. A byte that
// is no UTF-8 (a file name's) stands as the code point of its value.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  authoring::Utf8Reader reader(text);
  while (const std::optional<authoring::Utf8Char> c = reader.next()) {
    const char32_t v = c->character;
    if (v == U'"' || v == U'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(v));
    } else if (v < 0x20 || v >= 0x7F) {
      // Beyond the Basic Multilingual Plane, a surrogate pair.
      if (v > 0xFFFF) {
        const char32_t u = v - 0x10000;
        out += fmt::format("\\u{:04x}\\u{:04x}", static_cast<unsigned>(0xD800 + (u >> 10)),
                           static_cast<unsigned>(0xDC00 + (u & 0x3FF)));
      } else {
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(v));
      }
    } else {
      out.push_back(static_cast<char>(v));
    }
  }
  return out + "\"";
}

// Where a script problem stands in the script's source file, when the image was built from a
// manifest just now.
struct SourceMap {
  std::string file;
  std::vector<authoring::SourcePlace> places;

  const authoring::SourcePlace* at(const authoring::Problem& p) const {
    if (!p.in_script || p.offset >= places.size()) return nullptr;
    return &places[p.offset];
  }
};

std::string line_of(const std::string& name, const authoring::Problem& p, const SourceMap& map) {
  if (const authoring::SourcePlace* place = map.at(p)) {
    return fmt::format("{}:{}:{}: {}: {}; {} ({})", map.file, place->line, place->column, p.text,
                       p.what, p.rule, p.instead);
  }
  return fmt::format("{}: {}", name, p.message());
}

void write_json(std::ostream& out, const std::filesystem::path& name,
                const std::vector<authoring::Problem>& problems, const std::string& size_problem,
                const SourceMap& map) {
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
    if (const authoring::SourcePlace* place = map.at(p)) {
      out << fmt::format("\"source\": {{\"file\": {}, \"line\": {}, \"column\": {}}}, ",
                         json_string(map.file), place->line, place->column);
    }
    out << fmt::format("\"what\": {}, \"rule\": {}, \"instead\": {}, \"message\": {}}}",
                       json_string(p.what), json_string(p.rule), json_string(p.instead),
                       json_string(line_of(name.string(), p, map)));
  }
  out << (first ? "]}\n" : "\n]}\n");
}

}  // namespace

void add_check_command(CLI::App& app, CheckOptions& options, int& exit_code) {
  CLI::App* check = app.add_subcommand(
      "check",
      "Report every limit an intro image breaks and every malformed command of its script, one "
      "line each, with its place, the rule and what the player does instead");
  check
      ->add_option("image", options.image,
                   "Intro image file, or a manifest (.toml) to build and check, with the "
                   "script's problems placed in its source file")
      ->required();
  check->add_flag("--json", options.json,
                  "Write the problems as one JSON document (for editors) instead of lines");
  check->callback([&] { exit_code = run_check(options, std::cout, std::cerr); });
}

int run_check(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<std::uint8_t> bytes;
  SourceMap map;
  std::string name = options.image.string();
  const bool manifest = options.image.extension() == ".toml";
  files::InputRead file = files::read_input(
      options.image, manifest ? files::InputKind::manifest : files::InputKind::image);
  if (!file.why.empty()) {
    err << "mode13 check: " << files::cannot_read(name, file.why) << '\n';
    return 2;
  }
  bytes = std::move(file.bytes);
  std::uint64_t size = file.size;
  if (manifest) {
    try {
      authoring::BuildResult built = authoring::build_image(
          name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
          authoring::FolderSources(options.image.parent_path()));
      bytes = std::move(built.image);
      size = bytes.size();
      map = {std::move(built.script_file), std::move(built.script_places)};
      name += " (built)";
    } catch (const authoring::AuthoringError& e) {
      err << fmt::format("{}: error: {}\n", authoring::describe(e.place()), e.message());
      return 2;
    } catch (const std::runtime_error& e) {
      err << "mode13 check: " << e.what() << '\n';
      return 2;
    }
  }
  const std::string wrong_size = run::image_size_problem(options.image.string(), size);
  const std::vector<authoring::Problem> problems =
      wrong_size.empty() ? authoring::check_image(bytes) : std::vector<authoring::Problem>{};
  if (options.json) {
    write_json(out, name, problems, wrong_size, map);
  } else if (!wrong_size.empty()) {
    out << wrong_size << '\n';
  } else {
    for (const authoring::Problem& p : problems) out << line_of(name, p, map) << '\n';
    if (problems.empty()) out << name << ": no problems found\n";
  }
  return problems.empty() && wrong_size.empty() ? 0 : 1;
}

}  // namespace app
