#pragma once
// Outputs that are either whole or absent. Each file is written under a temporary name in its
// own folder (so that the rename into place is atomic) and renamed to its name when everything
// it belongs with is done; a run that fails removes its temporary files and the folders it
// created, so a failure never leaves a half-written file or an empty folder behind.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace media {

class OutputFiles {
 public:
  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  // Removes whatever was not committed.
  ~OutputFiles();

  // Creates `folder` and its missing parents; the ones it created go again on failure. Throws
  // std::runtime_error ("FOLDER: cannot be created: WHY").
  void make_folder(const std::filesystem::path& folder);

  // A temporary file beside `path`, created empty, to be written by the caller and renamed to
  // `path` by commit(). Throws std::runtime_error ("PATH: cannot be written: WHY").
  std::filesystem::path add(const std::filesystem::path& path);

  // `bytes` under a temporary name beside `path`, renamed by commit().
  void add_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

  // `message` with each temporary name put back to the file's own, for what the user sees.
  std::string shown(std::string message) const;

  // Renames every file into place, in the order they were added. Throws std::runtime_error
  // when a rename fails; the files not yet renamed are then removed.
  void commit();

 private:
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files_;  // temporary, final
  std::vector<std::filesystem::path> folders_made_;
  bool committed_ = false;
};

// `bytes` as the whole of `path`, through a temporary file renamed into place.
void write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace media
