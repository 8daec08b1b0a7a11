#include "app/image_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "image/intro_image.h"

namespace app {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw InputError(fmt::format("{}: is a directory, not a file", path.string()));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw InputError(fmt::format("{}: cannot be read: {}", path.string(), std::strerror(errno)));
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw InputError(fmt::format("{}: read error", path.string()));
  return bytes;
}

std::string size_problem(const std::filesystem::path& path, std::size_t size) {
  if (size == image::image_size) return {};
  return fmt::format("{}: {} bytes; an intro image is exactly {} bytes", path.string(), size,
                     image::image_size);
}

std::vector<std::uint8_t> read_image_file(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes = read_file(path);
  if (std::string problem = size_problem(path, bytes.size()); !problem.empty()) {
    throw InputError(problem);
  }
  return bytes;
}

std::vector<std::string> read_text_screen(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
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
