#pragma once
// mode13 info: what an intro image holds, and when each command of its script first runs in a
// headless run.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

namespace app {

struct InfoOptions {
  std::filesystem::path image;
  double run_for = 600.0;  // virtual seconds at most of the headless run
};

void add_info_command(CLI::App& app, InfoOptions& options, int& exit_code);

// 0 with the report written; 2 when the image cannot be read.
int run_info(const InfoOptions& options, std::ostream& out, std::ostream& err);

// The virtual time in seconds at which each of the first `commands` command events of a
// headless run of `image` happens (nothing for those the run does not reach in `run_for`
// seconds); the run ends soon after the last one.
std::vector<std::optional<double>> first_command_times(const std::vector<std::uint8_t>& image,
                                                       std::size_t commands, double run_for,
                                                       double& run_seconds);

}  // namespace app
