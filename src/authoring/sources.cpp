#include "authoring/sources.h"

#include <fmt/format.h>

namespace authoring {

std::optional<Bytes> FolderSources::read(const std::string& name, files::InputKind kind,
                                         std::string& why) const {
  files::InputRead file = files::read_input(folder_ / name, kind);
  if (!file.why.empty()) {
    why = std::move(file.why);
    return std::nullopt;
  }
  return std::move(file.bytes);
}

std::string FolderSources::shown_name(const std::string& name) const {
  return (folder_ / name).lexically_normal().string();
}

std::optional<Bytes> MemorySources::read(const std::string& name, files::InputKind kind,
                                         std::string& why) const {
  const auto it = files_.find(name);
  if (it == files_.end()) {
    why = "no such file";
    return std::nullopt;
  }
  if (it->second.size() > files::most_input_bytes(kind)) {
    why = fmt::format("is {} bytes; {} is at most {} bytes", it->second.size(),
                      files::input_kind_name(kind), files::most_input_bytes(kind));
    return std::nullopt;
  }
  return it->second;
}

Bytes to_bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace authoring
