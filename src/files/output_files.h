#pragma once
// Outputs that are either whole or absent. Each file is written under a temporary name in its
// own folder (so that the rename into place is atomic) and renamed to its name when everything
// it belongs with is done; a run that fails removes its temporary files and the folders it
// created, so a failure never leaves a half-written file or an empty folder behind. Before any
// of it, a run's outputs are held against its inputs and each other, so that no output
// overwrites what the run reads or another of its own outputs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace files {

// A file a command reads or writes, as its messages name it: "the image v.bin", "--trace
// t.jsonl", "the snapshot shots/frame-000001.png of --snap 1". `noun` says what an output is
// ("the trace"); an input has none.
struct NamedFile {
  std::string name;
  std::filesystem::path path;
  std::string noun = {};
};

// An output that is an input or another output of the same run.
class OutputClash : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws OutputClash, one line naming both, when an output is one of `inputs` or another of
// `outputs`: the same path once made absolute and normal (the symbolic links in the part that
// exists followed), or the same file on disk (device and inode: through symbolic and hard
// links alike). For a run to call before it writes anything.
void refuse_clashes(std::span<const NamedFile> inputs, std::span<const NamedFile> outputs);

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
  // `path` by commit(). Throws std::runtime_error ("PATH: cannot be written: WHY"), also when
  // `path` is a folder, which no file can be renamed over, or a device or a FIFO (or a link to
  // one), which a rename would replace by a plain file.
  std::filesystem::path add(const std::filesystem::path& path);

  // `bytes` under a temporary name beside `path`, renamed by commit().
  void add_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

  // `message` with each temporary name put back to the file's own, for what the user sees.
  std::string shown(std::string message) const;

  // Renames every file into place, in the order they were added, once every temporary file is
  // found in place and no file's name has become what add() refuses: a commit that fails there
  // renames nothing. Throws std::runtime_error naming the file; a rename that still fails (which
  // the checks leave to faults of the file system) leaves those renamed before it and removes the
  // rest.
  void commit();

 private:
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files_;  // temporary, final
  std::vector<std::filesystem::path> folders_made_;
  bool committed_ = false;
};

// `bytes` as the whole of `path`, through a temporary file renamed into place.
void write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The outputs of a command that writes them all at its end (build, unpack): every file of
// `files` (names relative to `folder`, which is created if missing), or the one file `path`.
// Throws std::runtime_error naming the file that could not be written; then none of them is,
// and a folder made for them is gone again. A stop signal (stop_signals.h, while the command
// has them set) that comes before the renames ends the command with RunInterrupted, and
// nothing is written.
void write_files(const std::filesystem::path& folder,
                 const std::map<std::string, std::vector<std::uint8_t>>& files);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace files
