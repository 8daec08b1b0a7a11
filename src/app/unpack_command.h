#pragma once
// mode13 unpack: the sources of an intro image, which mode13 build turns back into it.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <ostream>

namespace app {

struct UnpackOptions {
  std::optional<std::filesystem::path> image;  // the built-in image when none is given
  bool builtin = false;
  std::filesystem::path folder;
  bool force = false;  // overwrite the files of the names unpack writes
};

void add_unpack_command(CLI::App& app, UnpackOptions& options, int& exit_code);

// 0 when the files are written; 2 when the image cannot be read, the folder already holds a file
// of a name unpack writes (unless `force`) or a file cannot be written (nothing is written then).
int run_unpack(const UnpackOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
