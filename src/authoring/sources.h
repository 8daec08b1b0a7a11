#pragma once
// Where a manifest's files come from: a folder on disk, or memory (tests, and unpack checking
// what it wrote). Names are the manifest's own, relative to the manifest's folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/input_file.h"

namespace authoring {

using Bytes = std::vector<std::uint8_t>;

class Sources {
 public:
  virtual ~Sources() = default;
  // The file's bytes, or nothing when it cannot be read (`why` then says what went wrong): at
  // most what a file of `kind` may hold.
  virtual std::optional<Bytes> read(const std::string& name, files::InputKind kind,
                                    std::string& why) const = 0;
  // The name to show in messages for a file of the manifest.
  virtual std::string shown_name(const std::string& name) const = 0;
};

class FolderSources final : public Sources {
 public:
  explicit FolderSources(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<Bytes> read(const std::string& name, files::InputKind kind,
                            std::string& why) const override;
  std::string shown_name(const std::string& name) const override;

 private:
  std::filesystem::path folder_;
};

// A set of named files held in memory.
using FileSet = std::map<std::string, Bytes>;

class MemorySources final : public Sources {
 public:
  explicit MemorySources(const FileSet& files) : files_(files) {}
  std::optional<Bytes> read(const std::string& name, files::InputKind kind,
                            std::string& why) const override;
  std::string shown_name(const std::string& name) const override { return name; }

 private:
  const FileSet& files_;
};

Bytes to_bytes(std::string_view text);

}  // namespace authoring
