#include "app/image_file.h"

#include <fmt/format.h>

#include "run/intro_run.h"

namespace app {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path, files::InputKind kind) {
  files::InputRead file = files::read_input(path, kind);
  if (!file.why.empty()) throw InputError(files::cannot_read(path.string(), file.why));
  return std::move(file.bytes);
}

std::vector<std::uint8_t> read_image_file(const std::filesystem::path& path) {
  files::InputRead file = files::read_input(path, files::InputKind::image);
  if (!file.why.empty()) throw InputError(files::cannot_read(path.string(), file.why));
  if (std::string problem = run::image_size_problem(path.string(), file.size); !problem.empty()) {
    throw InputError(problem);
  }
  return std::move(file.bytes);
}

std::vector<std::string> read_text_screen(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = read_file(path, files::InputKind::text_screen);
  std::vector<std::string> lines;
  std::string line;
  const auto finish = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 80) line.resize(80);
    if (lines.size() < 25) lines.push_back(line);
    line.clear();
  };
  for (const std::uint8_t byte : bytes) {
    if (byte == '\n') {
      finish();
    } else {
      line += static_cast<char>(byte);
    }
  }
  if (!line.empty()) finish();
  return lines;
}

}  // namespace app
