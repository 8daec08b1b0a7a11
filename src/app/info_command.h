#pragma once
// mode13 info: what an intro image holds, and when each command of its script first runs in a
// headless run.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <ostream>

namespace app {

struct InfoOptions {
  std::filesystem::path image;
  double run_for = 600.0;  // virtual seconds at most of the headless run
};

void add_info_command(CLI::App& app, InfoOptions& options, int& exit_code);

// 0 with the report written; 2 when the image cannot be read.
int run_info(const InfoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
