#pragma once
// mode13 check: reads an image as the player would and reports every limit it breaks and every
// malformed command of its script, each with its place, the rule and what the player does.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <ostream>

namespace app {

struct CheckOptions {
  std::filesystem::path image;
  bool json = false;
};

void add_check_command(CLI::App& app, CheckOptions& options, int& exit_code);

// 0 when the image is sound, 1 with one line per problem (or with --json one JSON document),
// 2 when the file cannot be read.
int run_check(const CheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
