#include "authoring/sources.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace authoring {

std::optional<Bytes> FolderSources::read(const std::string& name, std::string& why) const {
  const std::filesystem::path path = folder_ / name;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    why = "is a folder, not a file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    why = "read error";
    return std::nullopt;
  }
  return bytes;
}

std::string FolderSources::shown_name(const std::string& name) const {
  return (folder_ / name).lexically_normal().string();
}

std::optional<Bytes> MemorySources::read(const std::string& name, std::string& why) const {
  const auto it = files_.find(name);
  if (it == files_.end()) {
    why = "no such file";
    return std::nullopt;
  }
  return it->second;
}

Bytes to_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace authoring
