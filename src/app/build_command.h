#pragma once
// mode13 build: an intro image from a manifest and the files it names.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <ostream>

namespace app {

struct BuildOptions {
  std::filesystem::path manifest;
  std::filesystem::path image;
};

void add_build_command(CLI::App& app, BuildOptions& options, int& exit_code);
// The manifest and the image file as arguments of `command` (the subcommand, or mode13-build).
void add_build_arguments(CLI::App& command, BuildOptions& options);

// 0 when the image is written; 2, with one line naming the file, line and column, when the
// manifest or a file it names is wrong (nothing is written then).
int run_build(const BuildOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
